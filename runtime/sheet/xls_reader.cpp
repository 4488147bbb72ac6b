// The .xls reader: the compound file through libgsf, the BIFF8 records of its
// Workbook stream read here. Every record is bounds-checked; a record that
// runs past the end of the stream ends the read as a damaged file.

#include "number_format.h"
#include "sheet_data.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>
#include <mutex>
#include <span>

namespace rt::sheet::detail {

namespace {

enum : std::uint16_t {
    kFormula = 0x0006, kEof = 0x000A, kSelection = 0x001D, kDateMode = 0x0022, kFilePass = 0x002F,
    kContinue = 0x003C, kWindow1 = 0x003D, kPane = 0x0041, kBoundSheet = 0x0085, kMulRk = 0x00BD,
    kRString = 0x00D6, kXf = 0x00E0, kSst = 0x00FC, kLabelSst = 0x00FD, kNumber = 0x0203,
    kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207, kRk = 0x027E, kFormat = 0x041E, kBof = 0x0809,
};

std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24; }
double f64(const std::uint8_t* p)
{
    double d;
    std::memcpy(&d, p, 8);      // little-endian IEEE 754, as the host
    return d;
}

// One record with the CONTINUE records that follow it joined on: a view of
// the stream when none follows, else the joined copy. bounds holds where
// each continuation starts in the bytes, for the strings that restart their
// character width there.
struct Record {
    std::uint16_t type = 0;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::vector<std::uint8_t> joined;
    std::vector<std::size_t> bounds;
};

class Stream {
public:
    Stream(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    std::size_t pos() const { return pos_; }
    void seek(std::size_t p) { pos_ = p; }
    bool atEnd() const { return pos_ + 4 > n_; }

    // Reads the record at the current position. joinContinues for the records
    // whose text may go on in CONTINUE records.
    void next(Record& r, bool (*joinContinues)(std::uint16_t))
    {
        r.bounds.clear();
        r.type = u16(d_ + pos_);
        const std::size_t len = u16(d_ + pos_ + 2);
        if (pos_ + 4 + len > n_) throw Failure{reason::damaged()};
        r.bytes = d_ + pos_ + 4;
        r.size = len;
        pos_ += 4 + len;
        if (!joinContinues(r.type) || pos_ + 4 > n_ || u16(d_ + pos_) != kContinue) return;
        r.joined.assign(r.bytes, r.bytes + len);
        while (pos_ + 4 <= n_ && u16(d_ + pos_) == kContinue) {
            const std::size_t l = u16(d_ + pos_ + 2);
            if (pos_ + 4 + l > n_) throw Failure{reason::damaged()};
            r.bounds.push_back(r.joined.size());
            r.joined.insert(r.joined.end(), d_ + pos_ + 4, d_ + pos_ + 4 + l);
            pos_ += 4 + l;
        }
        r.bytes = r.joined.data();
        r.size = r.joined.size();
    }

    // The type of the record at p, or 0 when there is none.
    std::uint16_t typeAt(std::size_t p) const { return p + 4 <= n_ ? u16(d_ + p) : 0; }

private:
    const std::uint8_t* d_;
    std::size_t n_;
    std::size_t pos_ = 0;
};

bool joinsText(std::uint16_t t)
{
    return t == kSst || t == kString || t == kLabel || t == kRString || t == kFormat;
}

// Reads values out of a joined record; running past its end is a damaged file.
class Reader {
public:
    // buffer holds the texts read (one reused for every record).
    Reader(const Record& r, std::string& buffer) : r_(r), text_(buffer) {}
    std::size_t left() const { return r_.size - pos_; }
    bool atEnd() const { return pos_ >= r_.size; }
    std::uint8_t u8() { need(1); return r_.bytes[pos_++]; }
    std::uint16_t u16v() { need(2); const auto v = u16(r_.bytes + pos_); pos_ += 2; return v; }
    std::uint32_t u32v() { need(4); const auto v = u32(r_.bytes + pos_); pos_ += 4; return v; }
    void skip(std::size_t n) { need(n); pos_ += n; }

    // An XLUnicodeString with a 16-bit (or, for sheet names, 8-bit) length,
    // as UTF-8 bytes in a buffer of the reader's, good until the next text.
    std::string_view textView(bool shortLength = false)
    {
        const std::size_t cch = shortLength ? u8() : u16v();
        const std::uint8_t flags = u8();
        std::size_t runs = 0, ext = 0;
        if (flags & 0x08) runs = u16v();
        if (flags & 0x04) ext = u32v();
        chars(cch, flags & 0x01);
        skip(std::min<std::size_t>(runs * 4, left()));   // formatting runs, then phonetic data:
        skip(std::min<std::size_t>(ext, left()));        // tolerated when cut short at the end
        return std::string_view(text_.data(), textEnd_);
    }
    QString string(bool shortLength = false)
    {
        const std::string_view s = textView(shortLength);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }

private:
    void need(std::size_t n) const
    {
        if (n > left()) throw Failure{reason::damaged()};
    }
    // Writes c as UTF-8 at q; returns the end.
    static char* put(char* q, char32_t c)
    {
        if (c < 0x80) {
            *q++ = char(c);
        } else if (c < 0x800) {
            *q++ = char(0xC0 | c >> 6);
            *q++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *q++ = char(0xE0 | c >> 12);
            *q++ = char(0x80 | (c >> 6 & 0x3F));
            *q++ = char(0x80 | (c & 0x3F));
        } else {
            *q++ = char(0xF0 | c >> 18);
            *q++ = char(0x80 | (c >> 12 & 0x3F));
            *q++ = char(0x80 | (c >> 6 & 0x3F));
            *q++ = char(0x80 | (c & 0x3F));
        }
        return q;
    }
    // The characters of a string, as UTF-8 into text_[0, textEnd_): a
    // CONTINUE that starts inside them begins with a fresh flags byte telling
    // the width of the characters that follow. A UTF-16 unit without its
    // other half gives U+FFFD. Each run of characters is written straight
    // into room made for the most it can take (three bytes a unit, two a
    // byte).
    void chars(std::size_t cch, bool wide)
    {
        textEnd_ = 0;
        char16_t high = 0;     // the first half of a pair, waiting for the second
        while (cch > 0) {
            const auto bound = std::upper_bound(r_.bounds.begin(), r_.bounds.end(), pos_);
            const std::size_t end = bound == r_.bounds.end() ? r_.size : *bound;
            const std::size_t width = wide ? 2 : 1;
            const std::size_t fit = std::min(cch, (end - pos_) / width);
            const std::uint8_t* p = r_.bytes + pos_;
            const std::size_t room = textEnd_ + fit * (wide ? 3 : 2) + 3;
            if (text_.size() < room) text_.resize(std::max(room, text_.size() * 2));
            char* q = text_.data() + textEnd_;
            if (!wide) {
                if (high) {                         // the pair's first half stood alone
                    q = put(q, 0xFFFD);
                    high = 0;
                }
                for (std::size_t i = 0; i < fit; ++i) {
                    const std::uint8_t c = p[i];
                    if (c < 0x80) {
                        *q++ = char(c);
                    } else {
                        *q++ = char(0xC0 | c >> 6);
                        *q++ = char(0x80 | (c & 0x3F));
                    }
                }
            } else {
                for (std::size_t i = 0; i < fit; ++i) {
                    const char16_t u = u16(p + 2 * i);
                    if (u < 0x80 && !high) {
                        *q++ = char(u);
                        continue;
                    }
                    if (high) {
                        if (u >= 0xDC00 && u <= 0xDFFF) {
                            q = put(q, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(u) - 0xDC00));
                            high = 0;
                            continue;
                        }
                        q = put(q, 0xFFFD);
                        high = 0;
                    }
                    if (u >= 0xD800 && u <= 0xDBFF) high = u;
                    else q = put(q, u >= 0xDC00 && u <= 0xDFFF ? char32_t(0xFFFD) : char32_t(u));
                }
            }
            textEnd_ = std::size_t(q - text_.data());
            pos_ += fit * width;
            cch -= fit;
            if (cch == 0) break;
            if (end == r_.size) throw Failure{reason::damaged()};
            pos_ = end;
            wide = u8() & 0x01;
        }
        if (high) textEnd_ = std::size_t(put(text_.data() + textEnd_, 0xFFFD) - text_.data());
    }
    const Record& r_;
    std::size_t pos_ = 0;
    std::string& text_;          // the last text read, in its first textEnd_ bytes
    std::size_t textEnd_ = 0;
};

double rkValue(std::uint32_t rk)
{
    double v;
    if (rk & 0x02) {
        v = double(std::int32_t(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 0x01) ? v / 100 : v;
}

struct SheetInfo {
    QString name;
    std::uint32_t offset;
    std::uint8_t kind;       // 0 worksheet, 1 macro sheet, 2 chart, 6 VB module
};

// Reads the sheet whose substream starts at start; end is where the next
// substream starts (or the stream ends), for a first guess at its cells.
void readSheet(Stream& s, std::size_t start, std::size_t end, SheetData& sh, Builder& b,
               const std::vector<std::uint32_t>& sst)
{
    // A cell record takes 14 to 18 bytes and the rows' own records some
    // more: room for the cells at once, not grown by copies.
    sh.cells.reserve(std::min<std::size_t>((end - start) / 16, kMaxCells));
    s.seek(start);
    Record r;
    std::string text;
    s.next(r, joinsText);
    if (r.type != kBof || r.size < 4) throw Failure{reason::damaged()};
    int depth = 0;
    int activePane = 3;
    std::vector<std::pair<int, CellAddress>> selections;
    bool stringPending = false;
    std::uint32_t pendingRow = 0, pendingCol = 0, pendingXf = 0;
    auto ok = [&](bool more) { if (!more) throw Failure{reason::tooBig()}; };

    while (!s.atEnd()) {
        s.next(r, joinsText);
        if (r.type == kBof) { ++depth; continue; }          // an embedded chart: skipped whole
        if (r.type == kEof) {
            if (depth-- == 0) break;
            continue;
        }
        if (depth > 0) continue;
        Reader in(r, text);
        const bool wasPending = stringPending;
        stringPending = false;
        switch (r.type) {
        case kNumber: {
            const std::uint32_t row = in.u16v(), col = in.u16v(), xf = in.u16v();
            in.skip(8);
            ok(b.addNumber(sh, row + 1, col + 1, xf, f64(r.bytes + 6)));
            break;
        }
        case kRk: {
            const std::uint32_t row = in.u16v(), col = in.u16v(), xf = in.u16v();
            ok(b.addNumber(sh, row + 1, col + 1, xf, rkValue(in.u32v())));
            break;
        }
        case kMulRk: {
            const std::uint32_t row = in.u16v();
            std::uint32_t col = in.u16v();
            while (in.left() >= 6 + 2) {          // (xf, rk) pairs, then the last column
                const std::uint32_t xf = in.u16v();
                ok(b.addNumber(sh, row + 1, col + 1, xf, rkValue(in.u32v())));
                ++col;
            }
            break;
        }
        case kLabelSst: {
            const std::uint32_t row = in.u16v(), col = in.u16v(), xf = in.u16v(), i = in.u32v();
            if (i < sst.size()) ok(b.addText(sh, row + 1, col + 1, xf, sst[i]));
            break;
        }
        case kLabel: case kRString: {
            const std::uint32_t row = in.u16v(), col = in.u16v(), xf = in.u16v();
            ok(b.addText(sh, row + 1, col + 1, xf, b.addString(in.textView())));
            break;
        }
        case kBoolErr: {
            const std::uint32_t row = in.u16v(), col = in.u16v(), xf = in.u16v();
            const std::uint8_t v = in.u8(), isError = in.u8();
            if (!isError) ok(b.addBool(sh, row + 1, col + 1, xf, v != 0));
            break;
        }
        case kFormula: {
            const std::uint32_t row = in.u16v(), col = in.u16v(), xf = in.u16v();
            in.skip(8);
            const std::uint8_t* res = r.bytes + 6;
            if (u16(res + 6) != 0xFFFF) {
                ok(b.addNumber(sh, row + 1, col + 1, xf, f64(res)));
            } else if (res[0] == 0) {           // a text result: in the STRING record that follows
                stringPending = true;
                pendingRow = row; pendingCol = col; pendingXf = xf;
            } else if (res[0] == 1) {
                ok(b.addBool(sh, row + 1, col + 1, xf, res[2] != 0));
            } else if (res[0] == 3) {
                ok(b.addText(sh, row + 1, col + 1, xf, b.addString(std::string_view())));
            }                                    // 2: an error, read as empty
            break;
        }
        case kString:
            if (wasPending) ok(b.addText(sh, pendingRow + 1, pendingCol + 1, pendingXf, b.addString(in.textView())));
            break;
        case kPane:
            in.skip(8);
            activePane = in.u8();
            break;
        case kSelection: {
            const int pane = in.u8();
            const std::uint32_t row = in.u16v(), col = in.u16v();
            selections.emplace_back(pane, CellAddress{int(row) + 1, int(col) + 1});
            break;
        }
        default:
            // Array and shared formulas, tables and the like (0x0221, 0x04BC,
            // 0x0236) come between a FORMULA and its STRING.
            if (r.type == 0x0221 || r.type == 0x04BC || r.type == 0x0236) stringPending = wasPending;
            break;
        }
    }
    for (const auto& [pane, cell] : selections)
        if (pane == activePane) { sh.active = cell; return; }
    if (!selections.empty()) sh.active = selections.front().second;
}

// The directory entries of a compound file are a tree: libgsf reads the
// siblings of every entry and hangs them under the entry's parent. The root
// entry has no parent, so a sibling given to it (a damaged file: the root
// stands alone) is built and never freed. Such a file is refused here,
// before the library reads it.
bool rootEntryHasSiblings(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    if (n < 512) return false;                    // the library refuses it itself
    const unsigned shift = u16(d + 0x1E);         // the sector size, as a power of two
    if (shift < 7 || shift > 20) return false;
    const std::uint64_t at = (std::uint64_t(u32(d + 0x30)) + 1) << shift;   // the first directory sector
    if (at + 128 > n) return false;
    const auto none = [](std::uint32_t e) { return e == 0xFFFFFFFFu || e == 0; };   // no entry, or itself
    return !none(u32(d + at + 0x44)) || !none(u32(d + at + 0x48));
}

std::once_flag gsfOnce;

struct GsfReleaser {
    void operator()(void* o) const { if (o) g_object_unref(o); }
};
template <class T> using GsfPtr = std::unique_ptr<T, GsfReleaser>;

} // namespace

QString readXls(const QByteArray& bytes, WorkbookData& wb)
{
    std::call_once(gsfOnce, [] {
        gsf_init();
        // A damaged compound file makes libgsf log its failed checks; the
        // reader reports the file as damaged instead.
        for (const char* domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR),
                              [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
    if (rootEntryHasSiblings(bytes)) return reason::damaged();
    // The Workbook stream, read whole. Where its sectors lie one after
    // another in the file (as a saved file usually has them) the library
    // hands back the file's own bytes, else its copy: either stays valid
    // while child is open and not read again.
    GsfPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                                gsf_off_t(bytes.size()), FALSE));
    if (!input) return reason::damaged();
    GError* err = nullptr;
    GsfPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &err));
    if (err) g_error_free(err);
    if (!ole) return reason::damaged();
    int workbook = -1;
    bool old = false, encryptedPackage = false;
    const int n = gsf_infile_num_children(ole.get());
    for (int i = 0; i < n; ++i) {
        const char* name = gsf_infile_name_by_index(ole.get(), i);
        if (!name) continue;
        const QString s = QString::fromUtf8(name);
        if (s.compare(u"Workbook", Qt::CaseInsensitive) == 0) workbook = i;
        else if (s.compare(u"Book", Qt::CaseInsensitive) == 0) old = true;
        else if (s == u"EncryptionInfo" || s == u"EncryptedPackage") encryptedPackage = true;
    }
    if (encryptedPackage) return reason::encrypted();     // an .xlsx saved with a password
    if (workbook < 0) return old ? reason::oldFormat() : reason::notWorkbook();
    GsfPtr<GsfInput> child(gsf_infile_child_by_index(ole.get(), workbook));
    if (!child) return reason::damaged();
    const gsf_off_t size = gsf_input_size(child.get());
    if (size <= 0) return reason::damaged();
    if (size > kMaxPartBytes) return reason::tooBig();
    const guint8* bytesRead = gsf_input_read(child.get(), std::size_t(size), nullptr);
    if (!bytesRead) return reason::damaged();
    const std::span<const std::uint8_t> stream(bytesRead, std::size_t(size));

    return guardedRead(wb, [&]() -> QString {
        Stream s(stream.data(), stream.size());
        Record r;
        std::string text;
        if (s.atEnd()) return reason::damaged();
        s.next(r, joinsText);
        if (r.type != kBof || r.size < 4) return reason::damaged();
        if (u16(r.bytes) != 0x0600) return reason::oldFormat();

        Builder b(wb);
        std::vector<SheetInfo> sheets;
        std::vector<std::uint32_t> sst;
        QHash<int, QString> formats;
        std::vector<int> xfFormats;
        int activeTab = 0;
        bool window1Seen = false;
        while (true) {
            if (s.atEnd()) throw Failure{reason::damaged()};
            s.next(r, joinsText);
            if (r.type == kEof) break;
            Reader in(r, text);
            switch (r.type) {
            case kFilePass: return reason::encrypted();
            case kDateMode: wb.date1904 = in.u16v() == 1; break;
            case kFormat: {
                const int id = in.u16v();
                formats.insert(id, in.string());
                break;
            }
            case kXf:
                in.skip(2);
                if (xfFormats.size() < 65536) xfFormats.push_back(in.u16v());
                break;
            case kBoundSheet: {
                SheetInfo info;
                info.offset = in.u32v();
                in.u8();                          // visibility
                info.kind = in.u8();
                info.name = in.string(true);
                sheets.push_back(info);
                break;
            }
            case kWindow1:
                if (!window1Seen) {
                    window1Seen = true;
                    in.skip(10);
                    activeTab = in.u16v();
                }
                break;
            case kSst: {
                in.skip(4);
                const std::uint32_t unique = in.u32v();
                sst.reserve(std::min<std::size_t>(unique, r.size / 3));
                for (std::uint32_t i = 0; i < unique && !in.atEnd(); ++i)
                    sst.push_back(b.addString(in.textView()));
                break;
            }
            default: break;
            }
        }
        const std::size_t globalsEnd = s.pos();

        wb.formats.resize(xfFormats.size());
        for (std::size_t i = 0; i < xfFormats.size(); ++i) {
            QString text = formats.value(xfFormats[i]);
            if (text.isNull()) text = builtinFormat(xfFormats[i]);
            if (!text.isEmpty()) wb.formats[i].text = text;
        }

        // The sheets' substreams in stream order, for a BOUNDSHEET whose
        // offset does not point at its BOF.
        std::vector<std::size_t> substreams;
        for (std::size_t p = globalsEnd; p + 4 <= stream.size();) {
            const std::size_t at = p;
            const std::uint16_t type = u16(&stream[p]);
            p += 4 + u16(&stream[p + 2]);
            if (type != kBof) continue;
            substreams.push_back(at);
            int depth = 0;
            while (p + 4 <= stream.size()) {
                const std::uint16_t t = u16(&stream[p]);
                p += 4 + u16(&stream[p + 2]);
                if (t == kBof) ++depth;
                else if (t == kEof && depth-- == 0) break;
            }
        }

        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const SheetInfo& info = sheets[i];
            if (info.kind != 0) continue;         // chart sheets, macro sheets and modules hold no cells
            std::size_t start = info.offset;
            if (s.typeAt(start) != kBof && i < substreams.size()) start = substreams[i];
            if (s.typeAt(start) != kBof) throw Failure{reason::damaged()};
            if (int(i) == activeTab) wb.activeSheet = int(wb.sheets.size()) + 1;
            SheetData& sh = b.addSheet(info.name);
            std::size_t end = stream.size();
            for (const std::size_t at : substreams)
                if (at > start) { end = std::min(end, at); }
            readSheet(s, start, end, sh, b, sst);
        }
        b.finish();
        return QString();
    });
}

} // namespace rt::sheet::detail
