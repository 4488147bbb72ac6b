// The .xlsx reader: the zip container through libzip, each XML part parsed
// while it is inflated (no part is ever held whole). Elements and attributes
// are matched by local name (what follows a prefix), so the transitional and
// the strict namespaces and any prefix read the same. Texts stay UTF-8
// bytes; values are parsed from those bytes. The shared strings of a big
// workbook are read on a thread of their own while its sheets are.
//
// The small parts go through expat. The worksheets and the shared strings
// go through a scanner of their own first: expat's general machinery took
// four times as long as inflating the parts (a 50,000-row list in 0.38 s
// against 0.09 s for unzip), the scanner reads them in about half that.
// Anything outside the plain XML the spreadsheet applications write sends
// the part back to expat, read again from its start.

#include "number_format.h"
#include "sheet_data.h"

#include <QDateTime>
#include <QHash>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstring>
#include <expat.h>
#include <limits>
#include <memory>
#include <thread>
#include <zip.h>

namespace rt::sheet::detail {

namespace {

// A strings part from this size on is read on its own thread.
constexpr qint64 kParallelStringsFrom = 1 << 20;
// The bytes of inflated XML handed to expat at a time.
constexpr int kChunk = 256 << 10;
// The raw text of one value kept while it is parsed: enough for
// kMaxTextUnits units even when every one is written as a 7-byte _xHHHH_.
constexpr std::size_t kMaxRawText = 7 * (kMaxTextUnits + 1);

// ---- the container ---------------------------------------------------------

struct ZipDeleter {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

class Package {
public:
    explicit Package(const QByteArray& bytes)
    {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &err);
        if (src) {
            zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
            if (z) zip_.reset(z);
            else zip_source_free(src);
        }
        zip_error_fini(&err);
    }
    bool isOpen() const { return bool(zip_); }

    bool has(const QString& name) const { return index(name) >= 0; }

    // The uncompressed size the container gives for a part (-1 when unknown).
    qint64 size(const QString& name) const
    {
        const zip_int64_t i = index(name);
        zip_stat_t st;
        if (i < 0 || zip_stat_index(zip_.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return -1;
        return st.size > zip_uint64_t(kMaxPartBytes) ? kMaxPartBytes + 1 : qint64(st.size);
    }

    // The part opened for reading; null when the part does not exist.
    ZipFile open(const QString& name) const
    {
        const zip_int64_t i = index(name);
        if (i < 0) return nullptr;
        zip_stat_t st;
        if (zip_stat_index(zip_.get(), zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
            && st.encryption_method != ZIP_EM_NONE)
            throw Failure{reason::encrypted()};
        zip_file_t* f = zip_fopen_index(zip_.get(), zip_uint64_t(i), 0);
        if (!f) {
            const int code = zip_error_code_zip(zip_get_error(zip_.get()));
            throw Failure{code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD ? reason::encrypted() : reason::damaged()};
        }
        return ZipFile(f);
    }

private:
    zip_int64_t index(const QString& name) const
    {
        if (name.isEmpty()) return -1;
        return zip_name_locate(zip_.get(), name.toUtf8().constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    }
    std::unique_ptr<zip_t, ZipDeleter> zip_;
};

// ---- bytes -------------------------------------------------------------------

std::string_view localName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

bool isNamespaceDeclaration(const char* name)
{
    return std::strncmp(name, "xmlns", 5) == 0 && (name[5] == 0 || name[5] == ':');
}

// An attribute by local name; null when missing.
const char* attr(const char** atts, std::string_view name)
{
    for (int i = 0; atts[i]; i += 2)
        if (localName(atts[i]) == name && !isNamespaceDeclaration(atts[i])) return atts[i + 1];
    return nullptr;
}

std::string_view view(const char* s)
{
    return s ? std::string_view(s) : std::string_view();
}

QString qtext(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The relationship id attribute (r:id), whatever its prefix.
const char* relationshipId(const char** atts)
{
    for (int i = 0; atts[i]; i += 2)
        if (std::strchr(atts[i], ':') && !isNamespaceDeclaration(atts[i]) && localName(atts[i]) == "id") return atts[i + 1];
    return nullptr;
}

std::string_view trimmed(std::string_view v)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!v.empty() && space(v.front())) v.remove_prefix(1);
    while (!v.empty() && space(v.back())) v.remove_suffix(1);
    return v;
}

bool isDigits(std::string_view v)
{
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isTrue(std::string_view v)
{
    return v == "1" || v == "true" || v == "on";
}

// A whole number; fallback when missing or not a number.
long long toInt(const char* text, long long fallback)
{
    const std::string_view v = trimmed(view(text));
    const char* begin = v.data();
    const char* end = v.data() + v.size();
    if (begin != end && *begin == '+') ++begin;
    long long n = 0;
    const auto r = std::from_chars(begin, end, n);
    return r.ec == std::errc() && r.ptr == end && begin != end ? n : fallback;
}

bool toDouble(std::string_view v, double* out)
{
    v = trimmed(v);
    if (v.empty() || v.size() >= 64) return false;
    const char* begin = v.data();
    const char* end = v.data() + v.size();
    if (*begin == '+') ++begin;
    const auto r = std::from_chars(begin, end, *out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(*out);
}

// "AB12" into column 28, row 12; a missing part is left at 0. False for
// anything that is no cell reference inside the sheet's limits; *beyond
// (when given) tells a reference past the limits from one that is none.
bool parseReference(std::string_view ref, std::uint32_t* row, std::uint32_t* column, bool* beyond = nullptr)
{
    if (beyond) *beyond = false;
    std::size_t i = 0;
    std::uint64_t col = 0, r = 0;
    if (i < ref.size() && ref[i] == '$') ++i;
    const std::size_t letters = i;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        col = col * 26 + std::uint64_t((ref[i] & ~0x20) - 'A' + 1);
        if (col > kMaxColumn) {
            if (beyond) *beyond = true;
            col = kMaxColumn + 1;              // read on: the rest must still make a reference
        }
        ++i;
    }
    if (i < ref.size() && ref[i] == '$') ++i;
    const std::size_t digits = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
        r = r * 10 + std::uint64_t(ref[i] - '0');
        if (r > kMaxRow) {
            if (beyond) *beyond = true;
            r = kMaxRow + 1;
        }
        ++i;
    }
    if (i != ref.size() || (digits == letters && i == digits)) {
        if (beyond) *beyond = false;
        return false;
    }
    if (r > kMaxRow || col > kMaxColumn) return false;
    *row = std::uint32_t(r);
    *column = std::uint32_t(col);
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Text in the parts escapes characters XML cannot hold as _xHHHH_ (UTF-16
// units; two of them may make a pair). A unit left without its other half
// reads as U+FFFD.
void unescape(std::string& s)
{
    if (s.find("_x") == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    const auto unitAt = [&s](std::size_t i) -> int {
        if (i + 6 >= s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
        int v = 0;
        for (std::size_t k = 2; k < 6; ++k) {
            const int h = hexValue(s[i + k]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int u = unitAt(i);
        if (u < 0) {
            out += s[i];
            continue;
        }
        i += 6;
        if (u >= 0xD800 && u <= 0xDBFF) {
            const int low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                i += 7;
                continue;
            }
        }
        appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? char32_t(0xFFFD) : char32_t(u));
    }
    s.swap(out);
}

// A value's text read in: its escapes and then the cut at kMaxTextUnits.
void finishText(std::string& s)
{
    unescape(s);
    s.resize(cutAtTextLimit(s));
}

// ---- feeding a part to expat -----------------------------------------------

// The memory held by readers running at once (the sheets and the strings).
struct Budget {
    std::atomic<std::size_t> held{0};
    std::atomic<bool> stop{false};
    bool take(std::size_t bytes)
    {
        if (held.fetch_add(bytes) + bytes > kMaxHeldBytes) stop = true;
        return !stop;
    }
    void giveBack(std::size_t bytes) { held.fetch_sub(bytes); }
};

class XmlPart {
public:
    XmlPart()
    {
        parser_ = XML_ParserCreate(nullptr);
        if (!parser_) throw std::bad_alloc();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &XmlPart::startThunk, &XmlPart::endThunk);
        XML_SetCharacterDataHandler(parser_, &XmlPart::textThunk);
    }
    virtual ~XmlPart() { XML_ParserFree(parser_); }
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // Reads the part whole; a broken entry, broken XML or a limit passed ends
    // the read with its reason. A set `stop` (another reader's failure) ends
    // it too.
    void run(zip_file_t* f, const std::atomic<bool>* stop = nullptr)
    {
        qint64 total = 0;
        for (;;) {
            if (stop && *stop) throw Failure{reason::tooBig()};
            void* buffer = XML_GetBuffer(parser_, kChunk);
            if (!buffer) throw std::bad_alloc();
            const zip_int64_t n = zip_fread(f, buffer, kChunk);
            if (n < 0) throw Failure{reason::damaged()};   // a damaged or truncated entry (bad CRC, short data)
            total += n;
            if (total - skippedText_ > kMaxPartBytes) throw Failure{reason::tooBig()};
            const XML_Status status = XML_ParseBuffer(parser_, int(n), n == 0);
            if (!failure_.isEmpty()) throw Failure{failure_};
            if (status != XML_STATUS_OK) throw Failure{reason::damaged()};
            if (n == 0) return;
        }
    }

    // Reads the part whole with the quick scanner; false when the part holds
    // anything the scanner leaves to expat (the caller then reads it again
    // with run(), from the start, after restart()).
    bool runQuick(zip_file_t* f, const std::atomic<bool>* stop = nullptr);

    // What a parser found, handed to the part's handlers.
    void startElement(const char* name, const char** atts) { startThunk(this, name, atts); }
    void endElement(const char* name) { endThunk(this, name); }
    void characters(const char* s, int len) { textThunk(this, s, len); }
    bool failed() const { return !failure_.isEmpty(); }
    const QString& failure() const { return failure_; }

    // Back to the state before any reading, for a second read.
    virtual void restart()
    {
        skipDepth_ = 0;
        skippedText_ = 0;
        failure_.clear();
    }

protected:
    virtual void start(std::string_view name, const char** atts) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(const char*, int) {}

    // From start(): the element is passed over with everything inside it.
    void skip() { skipDepth_ = 1; }
    bool skipping() const { return skipDepth_ > 0; }
    // Ends the read with a reason.
    void fail(const QString& why)
    {
        if (failure_.isEmpty()) failure_ = why;
        XML_StopParser(parser_, XML_FALSE);
    }
    // Appends text up to kMaxRawText bytes; what does not fit is dropped
    // (and not counted against the part's size).
    void appendCapped(std::string& to, const char* s, int len)
    {
        const std::size_t room = to.size() < kMaxRawText ? kMaxRawText - to.size() : 0;
        const std::size_t take = std::min<std::size_t>(room, std::size_t(len));
        to.append(s, take);
        skippedText_ += qint64(std::size_t(len) - take);
    }

private:
    template <class F>
    void guarded(F&& f)
    {
        if (!failure_.isEmpty()) return;
        try {
            f();
        } catch (const Failure& e) {
            fail(e.reason);
        } catch (const std::bad_alloc&) {
            fail(reason::tooBig());
        }
    }
    static void XMLCALL startThunk(void* user, const XML_Char* name, const XML_Char** atts)
    {
        auto* self = static_cast<XmlPart*>(user);
        if (self->skipDepth_ > 0) {
            ++self->skipDepth_;
            return;
        }
        self->guarded([&] { self->start(localName(name), atts); });
    }
    static void XMLCALL endThunk(void* user, const XML_Char* name)
    {
        auto* self = static_cast<XmlPart*>(user);
        if (self->skipDepth_ > 0) {
            --self->skipDepth_;
            return;
        }
        self->guarded([&] { self->end(localName(name)); });
    }
    static void XMLCALL textThunk(void* user, const XML_Char* s, int len)
    {
        auto* self = static_cast<XmlPart*>(user);
        if (self->skipDepth_ > 0) return;
        self->guarded([&] { self->text(s, len); });
    }

    XML_Parser parser_;
    int skipDepth_ = 0;
    qint64 skippedText_ = 0;
    QString failure_;
};

// ---- the quick scanner -------------------------------------------------------

// A scanner of the XML the spreadsheet applications write, over the UTF-8
// bytes as they inflate: elements, attributes, text with the predefined and
// numeric character references, comments, CDATA sections and processing
// instructions. Whatever else it meets (a document type, another encoding,
// a carriage return, an undefined entity, a malformed or unfinished
// construct, bytes that are no UTF-8) it leaves to expat, which then reads
// the part again from the start and has the last word on whether the part
// is well formed. It hands the part's handlers what expat would.
class QuickScanner {
public:
    explicit QuickScanner(XmlPart& part) : part_(part) {}

    // False when the part is to be read by expat instead. After the last
    // feed, wholeDocument() tells whether the part was one whole document.
    bool feed(const char* data, std::size_t n, bool last)
    {
        if (pos_ > 0 && pos_ >= buf_.size() / 2) {
            buf_.erase(0, pos_);
            pos_ = 0;
        }
        buf_.append(data, n);
        return scanBuffer(last);
    }
    // The same for text given whole, taken without a copy.
    bool feedWhole(std::string&& text)
    {
        buf_ = std::move(text);
        pos_ = 0;
        return scanBuffer(true);
    }
    bool wholeDocument() const { return rootSeen_ && open_.empty(); }

    // Reads a fragment from here on: text cut out of a document where
    // elements it does not know are open (the rows between two row ends of
    // a worksheet). It may close those elements, innermost first (closed()
    // names them), and ends with the elements of its own still open in
    // open(). Outside its own elements it takes white space, comments and
    // elements, and notes when it met elements or other text (afterClosing
    // tells how many of the outer elements it had closed by then, the most
    // of any). Whether the fragments fit together is for the caller to see.
    void startFragment() { fragment_ = rootSeen_ = seenAnything_ = bomSeen_ = true; }
    const std::vector<std::string>& open() const { return open_; }
    const std::vector<std::string>& closed() const { return closed_; }
    int elementsAfterClosing() const { return elementsAfter_; }
    int textAfterClosing() const { return textAfter_; }

private:
    bool scanBuffer(bool last)
    {
        if (!bomSeen_ && buf_.size() >= 3) {
            bomSeen_ = true;
            if (buf_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
        }
        return scan(last);
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
    static bool isNameStart(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

public:
    static bool nameChar(char c) { return isNameChar(c); }

private:

    // Checks UTF-8 text for what XML allows; false for anything else
    // (control characters, a carriage return, broken sequences, U+FFFE/F).
    static bool validText(const char* s, std::size_t n)
    {
        std::size_t i = 0;
        while (i < n) {
            const auto b = std::uint8_t(s[i]);
            if (b < 0x80) {
                if (b < 0x20 && b != '\t' && b != '\n') return false;
                ++i;
                continue;
            }
            std::size_t len;
            char32_t c;
            if ((b & 0xE0) == 0xC0) { len = 2; c = b & 0x1F; }
            else if ((b & 0xF0) == 0xE0) { len = 3; c = b & 0x0F; }
            else if ((b & 0xF8) == 0xF0) { len = 4; c = b & 0x07; }
            else return false;
            if (i + len > n) return false;
            for (std::size_t k = 1; k < len; ++k) {
                const auto cb = std::uint8_t(s[i + k]);
                if ((cb & 0xC0) != 0x80) return false;
                c = c << 6 | (cb & 0x3F);
            }
            if ((len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000) || c > 0x10FFFF
                || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
                return false;
            i += len;
        }
        return true;
    }

    // Replaces the references in s[from..] by their characters; false for a
    // reference XML does not define here.
    static bool decodeReferences(std::string& s, std::size_t from)
    {
        std::string out;
        out.reserve(s.size());
        out.append(s, 0, from);
        for (std::size_t i = from; i < s.size(); ++i) {
            if (s[i] != '&') {
                out += s[i];
                continue;
            }
            const std::size_t semi = s.find(';', i);
            if (semi == std::string::npos || semi - i > 12) return false;
            const std::string_view ref(s.data() + i + 1, semi - i - 1);
            if (ref == "amp") out += '&';
            else if (ref == "lt") out += '<';
            else if (ref == "gt") out += '>';
            else if (ref == "quot") out += '"';
            else if (ref == "apos") out += '\'';
            else if (ref.size() >= 2 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                unsigned long v = 0;
                const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
                if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return false;
                if (!(v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD)
                      || (v >= 0x10000 && v <= 0x10FFFF)))
                    return false;
                appendUtf8(out, char32_t(v));
            } else {
                return false;
            }
            i = semi;
        }
        s.swap(out);
        return true;
    }

    // Hands text to the part: checked, its references read.
    bool text(const char* s, std::size_t n)
    {
        if (n == 0) return true;
        if (!validText(s, n)) return false;
        if (open_.empty()) {                   // outside the root only white space
            for (std::size_t i = 0; i < n; ++i)
                if (!isSpace(s[i])) {
                    if (!fragment_) return false;
                    textAfter_ = std::max(textAfter_, int(closed_.size()));   // between the rows: nothing
                    break;                                                      // the sheet reads
                }
            seenAnything_ = true;
            return true;
        }
        const char* amp = static_cast<const char*>(std::memchr(s, '&', n));
        if (std::memchr(s, ']', n) && std::string_view(s, n).find("]]>") != std::string_view::npos) return false;
        if (!amp) {
            part_.characters(s, int(n));
            return !part_.failed();
        }
        scratch_.assign(s, n);
        if (!decodeReferences(scratch_, std::size_t(amp - s))) return false;
        part_.characters(scratch_.data(), int(scratch_.size()));
        return !part_.failed();
    }

    // Where text may be cut before the end of the buffer: not inside a
    // reference, a character or a "]]>".
    std::size_t safeTextEnd(std::size_t from, std::size_t end) const
    {
        std::size_t cut = end;
        const std::size_t look = cut - from > 16 ? cut - 16 : from;
        for (std::size_t i = cut; i-- > look;)
            if (buf_[i] == '&') {
                if (buf_.find(';', i) == std::string::npos || buf_.find(';', i) >= end) cut = i;
                break;
            }
        std::size_t k = cut;
        while (k > from && k > cut - 4 && (std::uint8_t(buf_[k - 1]) & 0xC0) == 0x80) --k;
        if (k > from && std::uint8_t(buf_[k - 1]) >= 0xC0) cut = k - 1;
        while (cut > from && buf_[cut - 1] == ']') --cut;
        return cut;
    }

    bool scan(bool last)
    {
        for (;;) {
            const char* base = buf_.data();
            const std::size_t size = buf_.size();
            const char* lt = static_cast<const char*>(std::memchr(base + pos_, '<', size - pos_));
            if (!lt) {
                if (last) return text(base + pos_, size - pos_);
                if (size - pos_ > (64 << 10)) {      // a long text goes on in parts
                    const std::size_t cut = safeTextEnd(pos_, size);
                    if (cut == pos_ && size - pos_ > (1 << 20)) return false;
                    if (!text(base + pos_, cut - pos_)) return false;
                    pos_ = cut;
                }
                return true;
            }
            const std::size_t at = std::size_t(lt - base);
            if (at > pos_) {
                if (!text(base + pos_, at - pos_)) return false;
                pos_ = at;
            }
            const int r = markup(last);
            if (r < 0) return false;
            if (r == 0) {                            // unfinished: wait for more
                if (last || size - pos_ > (1 << 20)) return false;
                return true;
            }
        }
    }

    // The markup at pos_: 1 read, 0 unfinished, -1 for expat.
    int markup(bool last)
    {
        const std::string_view rest(buf_.data() + pos_, buf_.size() - pos_);
        if (rest.size() < 2) return 0;
        if (rest[1] == '/') return endTag(rest);
        if (rest[1] == '?') {
            const std::size_t e = rest.find("?>");
            if (e == std::string_view::npos) return 0;
            const std::string_view pi = rest.substr(2, e - 2);
            if (pi.substr(0, 3) == "xml" && (pi.size() == 3 || isSpace(pi[3]))) {
                if (seenAnything_) return -1;
                const std::size_t enc = pi.find("encoding");
                if (enc != std::string_view::npos) {
                    std::size_t q = pi.find_first_of("\"'", enc);
                    if (q == std::string_view::npos) return -1;
                    const std::size_t q2 = pi.find(pi[q], q + 1);
                    if (q2 == std::string_view::npos) return -1;
                    std::string e8(pi.substr(q + 1, q2 - q - 1));
                    for (char& c : e8) c = char(std::toupper(std::uint8_t(c)));
                    if (e8 != "UTF-8" && e8 != "UTF8") return -1;
                }
            } else if (!validText(pi.data(), pi.size())) {
                return -1;
            }
            seenAnything_ = true;
            pos_ += e + 2;
            return 1;
        }
        if (rest[1] == '!') {
            if (rest.size() < 4) return 0;
            if (rest.substr(0, 4) == "<!--") {
                const std::size_t e = rest.find("-->", 4);
                if (e == std::string_view::npos) return 0;
                const std::string_view body = rest.substr(4, e - 4);
                if (body.find("--") != std::string_view::npos || (!body.empty() && body.back() == '-')
                    || !validText(body.data(), body.size()))
                    return -1;
                seenAnything_ = true;
                pos_ += e + 3;
                return 1;
            }
            if (rest.size() < 9) return 0;
            if (rest.substr(0, 9) == "<![CDATA[") {
                const std::size_t e = rest.find("]]>", 9);
                if (e == std::string_view::npos) return 0;
                if (open_.empty()) return -1;          // also at a fragment's own top
                const std::string_view body = rest.substr(9, e - 9);
                if (!validText(body.data(), body.size())) return -1;
                if (!body.empty()) {
                    part_.characters(body.data(), int(body.size()));
                    if (part_.failed()) return -1;
                }
                pos_ += e + 3;
                return 1;
            }
            return -1;                               // a document type and the like
        }
        return startTag(rest);
    }

    int endTag(std::string_view rest)
    {
        const std::size_t gt = rest.find('>');
        if (gt == std::string_view::npos) return 0;
        std::size_t e = 2;
        while (e < gt && isNameChar(rest[e])) ++e;
        const std::string_view name = rest.substr(2, e - 2);
        while (e < gt && isSpace(rest[e])) ++e;
        if (e != gt || name.empty()) return -1;
        if (open_.empty() && fragment_) {       // an element open before the fragment
            pos_ += gt + 1;
            closed_.emplace_back(name);
            part_.endElement(closed_.back().c_str());
            return part_.failed() ? -1 : 1;
        }
        if (open_.empty() || open_.back() != name) return -1;
        pos_ += gt + 1;
        part_.endElement(open_.back().c_str());
        open_.pop_back();
        return part_.failed() ? -1 : 1;
    }

    int startTag(std::string_view rest)
    {
        std::size_t i = 1;
        if (i >= rest.size()) return 0;
        if (!isNameStart(rest[i])) return -1;
        while (i < rest.size() && isNameChar(rest[i])) ++i;
        if (i >= rest.size()) return 0;
        const std::string_view name = rest.substr(1, i - 1);
        // The attributes, each as name NUL value NUL in scratch_.
        scratch_.assign(name);
        scratch_ += '\0';
        offsets_.clear();
        bool empty = false;
        for (;;) {
            const std::size_t before = i;
            while (i < rest.size() && isSpace(rest[i])) ++i;
            if (i >= rest.size()) return 0;
            if (rest[i] == '>') break;
            if (rest[i] == '/') {
                if (i + 1 >= rest.size()) return 0;
                if (rest[i + 1] != '>') return -1;
                empty = true;
                ++i;
                break;
            }
            if (i == before || !isNameStart(rest[i])) return -1;   // attributes are set apart by white space
            const std::size_t n0 = i;
            while (i < rest.size() && isNameChar(rest[i])) ++i;
            if (i >= rest.size()) return 0;
            const std::string_view an = rest.substr(n0, i - n0);
            while (i < rest.size() && isSpace(rest[i])) ++i;
            if (i >= rest.size()) return 0;
            if (rest[i] != '=') return -1;
            ++i;
            while (i < rest.size() && isSpace(rest[i])) ++i;
            if (i >= rest.size()) return 0;
            const char quote = rest[i];
            if (quote != '"' && quote != '\'') return -1;
            const std::size_t close = rest.find(quote, i + 1);
            if (close == std::string_view::npos) return 0;
            const std::string_view value = rest.substr(i + 1, close - i - 1);
            if (value.find('<') != std::string_view::npos || !validText(value.data(), value.size())) return -1;
            i = close + 1;
            offsets_.push_back(scratch_.size());
            scratch_.append(an);
            scratch_ += '\0';
            const std::size_t valueAt = scratch_.size();
            offsets_.push_back(valueAt);
            scratch_.append(value);
            for (std::size_t k = valueAt; k < scratch_.size(); ++k)
                if (scratch_[k] == '\t' || scratch_[k] == '\n') scratch_[k] = ' ';   // as XML normalizes them
            if (value.find('&') != std::string_view::npos) {
                std::string v = scratch_.substr(valueAt);
                if (!decodeReferences(v, 0)) return -1;
                scratch_.resize(valueAt);
                scratch_ += v;
                if (v.find('\0') != std::string::npos) return -1;
            }
            scratch_ += '\0';
        }
        if (open_.empty() && fragment_) elementsAfter_ = std::max(elementsAfter_, int(closed_.size()));
        else if (open_.empty() && rootSeen_) return -1;     // a second root
        pointers_.clear();
        for (std::size_t k = 0; k < offsets_.size(); ++k) pointers_.push_back(scratch_.data() + offsets_[k]);
        pointers_.push_back(nullptr);
        for (std::size_t a = 0; a + 2 < pointers_.size(); a += 2)       // an attribute given twice
            for (std::size_t b = a + 2; b + 1 < pointers_.size(); b += 2)
                if (std::strcmp(pointers_[a], pointers_[b]) == 0) return -1;
        rootSeen_ = seenAnything_ = true;
        pos_ += i + 1;
        part_.startElement(scratch_.c_str(), pointers_.data());
        if (part_.failed()) return -1;
        if (empty) {
            part_.endElement(scratch_.c_str());
            if (part_.failed()) return -1;
        } else {
            open_.emplace_back(name);
        }
        return 1;
    }

    XmlPart& part_;
    std::string buf_;
    std::size_t pos_ = 0;
    std::vector<std::string> open_;       // the names of the elements open
    std::vector<std::string> closed_;     // a fragment's: the elements it closed that it did not open
    bool fragment_ = false;
    int elementsAfter_ = -1, textAfter_ = -1;
    std::string scratch_;
    std::vector<std::size_t> offsets_;
    std::vector<const char*> pointers_;
    bool rootSeen_ = false, seenAnything_ = false, bomSeen_ = false;
};

bool XmlPart::runQuick(zip_file_t* f, const std::atomic<bool>* stop)
{
    QuickScanner scanner(*this);
    std::vector<char> chunk(kChunk);
    qint64 total = 0;
    for (;;) {
        if (stop && *stop) throw Failure{reason::tooBig()};
        const zip_int64_t n = zip_fread(f, chunk.data(), chunk.size());
        if (n < 0) throw Failure{reason::damaged()};
        total += n;
        if (total - skippedText_ > kMaxPartBytes) throw Failure{reason::tooBig()};
        const bool ok = scanner.feed(chunk.data(), std::size_t(n), n == 0);
        if (!failure_.isEmpty()) throw Failure{failure_};
        if (!ok) return false;
        if (n == 0) return scanner.wholeDocument();
    }
}

// Reads a part into a parser; false when the part does not exist.
bool readPart(const Package& pkg, const QString& name, XmlPart& part, const std::atomic<bool>* stop = nullptr)
{
    if (name.isEmpty()) return false;
    ZipFile f = pkg.open(name);
    if (!f) return false;
    part.run(f.get(), stop);
    return true;
}

// The same with the quick scanner first: a part it leaves to expat is read
// again from the start.
bool readBigPart(const Package& pkg, const QString& name, XmlPart& part, const std::atomic<bool>* stop = nullptr)
{
    if (name.isEmpty()) return false;
    ZipFile f = pkg.open(name);
    if (!f) return false;
    if (part.runQuick(f.get(), stop)) return true;
    part.restart();
    return readPart(pkg, name, part, stop);
}

// The text of a shared or inline string item (si or is): its t elements,
// whatever is inside them included, without the phonetic runs and the run
// properties.
class ItemText {
public:
    void reset()
    {
        raw.clear();
        inT_ = depth_ = 0;
    }
    // An element starts inside the item; false when it is to be skipped.
    bool start(std::string_view n)
    {
        if (inT_ > 0) {
            ++inT_;
            return true;
        }
        if (n == "t") {
            inT_ = 1;
            return true;
        }
        if (n == "rPh" || n == "phoneticPr" || n == "rPr") return false;
        ++depth_;
        return true;
    }
    // An element ends inside the item; true when it is the item's own end.
    bool end()
    {
        if (inT_ > 0) {
            --inT_;
            return false;
        }
        if (depth_ == 0) return true;
        --depth_;
        return false;
    }
    bool takesText() const { return inT_ > 0; }
    std::string raw;

private:
    int inT_ = 0, depth_ = 0;
};

// ---- the small parts -------------------------------------------------------

QString partFolder(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target resolved against the folder of the part that names it.
QString resolve(const QString& folder, const QString& target)
{
    QString t = QUrl::fromPercentEncoding(target.toUtf8());
    const QString joined = t.startsWith(u'/') ? t.mid(1) : folder + t;
    QStringList out;
    for (const QString& seg : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (seg == u".") continue;
        if (seg == u"..") {
            if (!out.isEmpty()) out.removeLast();
            continue;
        }
        out << seg;
    }
    return out.join(u'/');
}

struct Relationship {
    QString type;     // the last segment of the type URI: "worksheet", "styles", ...
    QString target;   // the part name
};

class RelationshipsPart : public XmlPart {
public:
    RelationshipsPart(QString folder) : folder_(std::move(folder)) {}
    QHash<QString, Relationship> rels;

protected:
    void start(std::string_view name, const char** atts) override
    {
        if (name != "Relationship") return;
        if (view(attr(atts, "TargetMode")) == "External") return;
        const std::string_view type = view(attr(atts, "Type"));
        Relationship r;
        r.type = qtext(type.substr(type.rfind('/') == std::string_view::npos ? 0 : type.rfind('/') + 1));
        r.target = resolve(folder_, qtext(view(attr(atts, "Target"))));
        rels.insert(qtext(view(attr(atts, "Id"))), r);
    }
    void end(std::string_view) override {}

private:
    QString folder_;
};

QHash<QString, Relationship> readRelationships(const Package& pkg, const QString& part)
{
    const QString folder = partFolder(part);
    const QString relsName = folder + QStringLiteral("_rels/") + part.mid(folder.size()) + QStringLiteral(".rels");
    RelationshipsPart rels(part.isEmpty() ? QString() : folder);
    readPart(pkg, relsName, rels);
    return rels.rels;
}

QString findByType(const QHash<QString, Relationship>& rels, QStringView type)
{
    for (const Relationship& r : rels)
        if (r.type == type) return r.target;
    return QString();
}

struct SheetEntry {
    QString name;
    QString part;      // empty for a sheet that is no worksheet
};

class WorkbookPart : public XmlPart {
public:
    explicit WorkbookPart(const QHash<QString, Relationship>& rels) : rels_(rels) {}
    std::vector<SheetEntry> tabs;   // every sheet in tab order, chart sheets too
    int activeTab = 0;
    bool date1904 = false;

protected:
    void start(std::string_view n, const char** atts) override
    {
        if (n == "sheet") {
            SheetEntry e;
            std::string name(view(attr(atts, "name")));
            unescape(name);
            e.name = qtext(name);
            const auto rel = rels_.constFind(qtext(view(relationshipId(atts))));
            if (rel != rels_.constEnd() && rel->type == u"worksheet") e.part = rel->target;
            tabs.push_back(e);
        } else if (n == "workbookPr") {
            date1904 = isTrue(view(attr(atts, "date1904")));
        } else if (n == "workbookView" && firstView_) {
            firstView_ = false;
            activeTab = int(std::clamp<long long>(toInt(attr(atts, "activeTab"), 0), 0, 1 << 20));
        }
    }
    void end(std::string_view) override {}

private:
    const QHash<QString, Relationship>& rels_;
    bool firstView_ = true;
};

class StylesPart : public XmlPart {
public:
    QHash<long long, QString> custom;
    std::vector<long long> xfFormats;

protected:
    void start(std::string_view n, const char** atts) override
    {
        if (n == "numFmt") {
            std::string code(view(attr(atts, "formatCode")));
            unescape(code);
            custom.insert(toInt(attr(atts, "numFmtId"), -1), qtext(code));
        } else if (n == "cellXfs") {
            inCellXfs_ = true;
        } else if (n == "xf" && inCellXfs_) {
            if (xfFormats.size() >= 1'000'000) throw Failure{reason::tooBig()};
            xfFormats.push_back(toInt(attr(atts, "numFmtId"), 0));
        }
    }
    void end(std::string_view n) override
    {
        if (n == "cellXfs") inCellXfs_ = false;
    }

private:
    bool inCellXfs_ = false;
};

void readStyles(const Package& pkg, const QString& part, WorkbookData& wb)
{
    StylesPart styles;
    if (!readPart(pkg, part, styles)) return;
    wb.formats.resize(styles.xfFormats.size());
    for (std::size_t i = 0; i < styles.xfFormats.size(); ++i) {
        const long long id = styles.xfFormats[i];
        QString text = styles.custom.value(id);
        if (text.isNull() && id >= 0 && id < 1000) text = builtinFormat(int(id));
        if (!text.isEmpty()) wb.formats[i].text = text;
    }
}

class StringsPart : public XmlPart {
public:
    explicit StringsPart(Budget& budget) : budget_(budget) {}
    StringTable strings;

protected:
    void start(std::string_view n, const char**) override
    {
        if (depth_ > 0) {
            if (!item_.start(n)) skip();
        } else if (n == "si") {
            depth_ = 1;
            item_.reset();
        }
    }
    void end(std::string_view) override
    {
        if (depth_ == 0 || !item_.end()) return;
        depth_ = 0;
        finishText(item_.raw);
        taken_ += StringTable::cost(item_.raw.size());
        if (!budget_.take(StringTable::cost(item_.raw.size()))) throw Failure{reason::tooBig()};
        strings.add(item_.raw);
    }
    void restart() override
    {
        XmlPart::restart();
        budget_.giveBack(taken_);
        taken_ = 0;
        strings = StringTable();
        item_.reset();
        depth_ = 0;
    }
    void text(const char* s, int len) override
    {
        if (depth_ > 0 && item_.takesText()) appendCapped(item_.raw, s, len);
    }

private:
    Budget& budget_;
    std::size_t taken_ = 0;
    ItemText item_;
    int depth_ = 0;
};

// ---- worksheets --------------------------------------------------------------

// What the read of a worksheet found: its cells (a Text cell holds the
// index of a shared string, checked against the table once it is read) and
// its inline texts, which join the workbook's strings after the shared ones.
struct Cells {
    std::vector<CellEntry> cells;
    StringTable inlineTexts;
    CellAddress active;
};

class SheetPart : public XmlPart {
public:
    SheetPart(Budget& budget, bool date1904, Cells& out) : budget_(budget), date1904_(date1904), out_(out) {}

    // Reads a fragment of rows (see QuickScanner::startFragment): what the
    // rows before it left (the row and column reached) is not known, so
    // until a row or a cell gives its whole place the part fails, and so it
    // does on anything of the sheet's head (its views).
    void startFragment() { fragment_ = true; placeKnown_ = false; }
    // Between two rows: no cell open, nothing being skipped.
    bool betweenRows() const { return !inCell_ && !skipping(); }
    // The memory it counted against the budget.
    std::size_t taken() const { return taken_; }

    void restart() override
    {
        XmlPart::restart();
        budget_.giveBack(taken_);
        taken_ = 0;
        out_ = Cells();
        row_ = column_ = 0;
        activePane_ = "topLeft";
        viewSeen_ = selectionTaken_ = inCell_ = hasValue_ = hasInline_ = inItem_ = false;
        inValue_ = 0;
        value_.clear();
        item_.reset();
    }

protected:
    void start(std::string_view n, const char** atts) override
    {
        if (inCell_) {
            cellChildStart(n);
            return;
        }
        if (n == "c") {
            cellStart(atts);
        } else if (n == "row") {
            const char* number = attr(atts, "r");
            const long long r = toInt(number, -1);
            // A row past the sheet's limits makes the file unreadable: its
            // cells are never dropped unseen.
            if (r > kMaxRow || (r < 0 && isDigits(trimmed(view(number))))) throw Failure{reason::damaged()};
            if (!placeKnown_ && !(r >= 1 && r <= kMaxRow)) return fail(reason::damaged());   // a fragment's first row unnumbered
            placeKnown_ = true;
            row_ = r >= 1 && r <= kMaxRow ? std::uint32_t(r) : row_ + 1;
            column_ = 0;
        } else if (fragment_ && (n == "sheetView" || n == "pane" || n == "selection")) {
            fail(reason::damaged());
        } else if (n == "sheetView") {
            if (viewSeen_) skip();
            viewSeen_ = true;
        } else if (n == "pane") {
            const std::string_view p = view(attr(atts, "activePane"));
            if (!p.empty()) activePane_ = p;
        } else if (n == "selection" && !selectionTaken_) {
            std::string_view pane = view(attr(atts, "pane"));
            if (pane.empty()) pane = "topLeft";
            std::uint32_t rr = 0, cc = 0;
            if (pane == activePane_ && parseReference(view(attr(atts, "activeCell")), &rr, &cc) && rr && cc) {
                out_.active = CellAddress{int(rr), int(cc)};
                selectionTaken_ = true;
            }
        } else if (n == "sheetData" || n == "worksheet" || n == "sheetViews" || n == "selection") {
            // containers: read on
        } else {
            skip();
        }
    }

    void end(std::string_view) override
    {
        if (!inCell_) return;
        if (inValue_ > 0) {
            --inValue_;
        } else if (inItem_) {
            if (item_.end()) inItem_ = false;
        } else {
            cellEnd();
            inCell_ = false;
        }
    }

    void text(const char* s, int len) override
    {
        if (inValue_ > 0) appendCapped(value_, s, len);
        else if (inItem_ && item_.takesText()) appendCapped(item_.raw, s, len);
    }

private:
    enum class Type { Number, Shared, Inline, Formula, Bool, Error, Date };

    void cellStart(const char** atts)
    {
        // The three attributes of a cell in one pass over them.
        const char *ref = nullptr, *style = nullptr, *type = nullptr, *unused = nullptr;
        for (int i = 0; atts[i]; i += 2) {
            const char* n = atts[i];
            const char* colon = std::strchr(n, ':');
            if (colon) {
                if (isNamespaceDeclaration(n)) continue;
                n = colon + 1;
                while (const char* more = std::strchr(n, ':')) n = more + 1;
            }
            if (n[0] == 0 || n[1] != 0) continue;
            const char*& slot = n[0] == 'r' ? ref : n[0] == 's' ? style : n[0] == 't' ? type : unused;
            if (!slot) slot = atts[i + 1];       // the first of a name counts
        }
        std::uint32_t r = row_, c = column_ + 1;
        if (ref && *ref) {
            std::uint32_t rr = 0, cc = 0;
            bool beyond = false;
            if (!parseReference(ref, &rr, &cc, &beyond) || cc == 0) {
                if (beyond) throw Failure{reason::damaged()};   // a cell past the sheet's limits
                skip();                       // no usable reference: the cell is ignored
                return;
            }
            c = cc;
            if (rr) r = rr;
            if (rr) placeKnown_ = true;
        }
        if (!placeKnown_) return fail(reason::damaged());    // a fragment's first cell placed by what came before
        row_ = r;
        column_ = c;
        const long long s = toInt(style, 0);
        xf_ = s < 0 || s > 0xFFFFFFF ? 0 : std::uint32_t(s);
        const std::string_view t = view(type);
        type_ = t == "s" ? Type::Shared
              : t == "inlineStr" ? Type::Inline
              : t == "str" ? Type::Formula
              : t == "b" ? Type::Bool
              : t == "e" ? Type::Error
              : t == "d" ? Type::Date
              : Type::Number;
        value_.clear();
        hasValue_ = hasInline_ = false;
        inCell_ = true;
    }

    void cellChildStart(std::string_view n)
    {
        if (inValue_ > 0) {
            ++inValue_;                       // the text of what is inside counts
        } else if (inItem_) {
            if (!item_.start(n)) skip();
        } else if (n == "v") {
            inValue_ = 1;
            value_.clear();
            hasValue_ = true;
        } else if (n == "is") {
            inItem_ = true;
            item_.reset();
            hasInline_ = true;
        } else {
            skip();
        }
    }

    void push(const CellEntry& e)
    {
        out_.cells.push_back(e);
        if (out_.cells.size() > kMaxCells) throw Failure{reason::tooBig()};
        if (out_.cells.size() % 1024 == 0) {
            taken_ += 1024 * sizeof(CellEntry);
            if (!budget_.take(1024 * sizeof(CellEntry))) throw Failure{reason::tooBig()};
        }
    }

    void inlineText(CellEntry& e, std::string& text)
    {
        finishText(text);
        taken_ += StringTable::cost(text.size());
        if (!budget_.take(StringTable::cost(text.size()))) throw Failure{reason::tooBig()};
        e.kind = ValueKind::Inline;
        e.string = std::uint32_t(out_.inlineTexts.size());
        out_.inlineTexts.add(text);
        push(e);
    }

    void cellEnd()
    {
        const std::uint32_t r = row_, c = column_;
        if (r > kMaxRow || c > kMaxColumn) throw Failure{reason::damaged()};   // counted on past the limits
        if (r < 1) return;                    // a cell outside any row
        CellEntry e{};
        e.row = r;
        e.column = std::uint16_t(c);
        e.xf = xf_;
        switch (type_) {
        case Type::Shared: {
            double idx = 0;
            if (!hasValue_ || !toDouble(value_, &idx) || idx < 0 || idx != std::floor(idx)) return;
            // An index the table cannot hold makes the file unreadable; one it
            // may hold is checked when the table has been read.
            if (idx >= double(std::numeric_limits<std::uint32_t>::max())) throw Failure{reason::damaged()};
            e.kind = ValueKind::Text;
            e.string = std::uint32_t(idx);
            push(e);
            return;
        }
        case Type::Inline:
            if (hasInline_) inlineText(e, item_.raw);
            else if (hasValue_) inlineText(e, value_);
            return;
        case Type::Formula:
            if (hasValue_) inlineText(e, value_);
            return;
        case Type::Bool: {
            if (!hasValue_) return;
            const std::string_view v = trimmed(value_);
            e.kind = ValueKind::Bool;
            e.number = v == "1" || v == "true" ? 1 : 0;
            push(e);
            return;
        }
        case Type::Error:
            return;                           // an error value reads as an empty cell
        case Type::Date: {
            // an ISO 8601 date: kept as its serial, like every other day
            const QDateTime dt = QDateTime::fromString(qtext(trimmed(value_)), Qt::ISODateWithMs);
            if (!hasValue_ || !dt.isValid()) return;
            const QDate base = date1904_ ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
            double serial = double(base.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
            if (!date1904_ && serial < 61) serial -= 1;   // before the 1900 system's extra day
            e.kind = ValueKind::Number;
            e.number = serial;
            push(e);
            return;
        }
        case Type::Number: {
            double v = 0;
            if (!hasValue_ || !toDouble(value_, &v)) return;
            e.kind = ValueKind::Number;
            e.number = v;
            push(e);
            return;
        }
        }
    }

    Budget& budget_;
    std::size_t taken_ = 0;
    bool date1904_;
    Cells& out_;
    bool fragment_ = false, placeKnown_ = true;
    std::uint32_t row_ = 0, column_ = 0;
    std::string activePane_ = "topLeft";
    bool viewSeen_ = false, selectionTaken_ = false;
    // The cell being read.
    bool inCell_ = false, hasValue_ = false, hasInline_ = false, inItem_ = false;
    int inValue_ = 0;
    Type type_ = Type::Number;
    std::uint32_t xf_ = 0;
    std::string value_;
    ItemText item_;
};

// ---- a big worksheet on several threads -------------------------------------

// A worksheet part from this size on is parsed on several threads while it
// inflates: cut after a row's end tag into blocks of about kBlockBytes, each
// block parsed on a worker of its own while the next ones inflate.
constexpr qint64 kParallelSheetFrom = 4 << 20;
constexpr std::size_t kBlockBytes = 512 << 10;

// Where a block may end: just after the last "</row>" (any prefix) in
// text[from..], or 0 when there is none. A cut that falls inside a comment,
// a CDATA section or deeper than the rows makes its block fail the checks
// of readSheetInParallel, which then reads the part as one.
std::size_t rowEndCut(const std::string& text, std::size_t from)
{
    for (std::size_t at = text.size(); at > from;) {
        const std::size_t i = text.rfind("row>", at - 1);
        if (i == std::string::npos || i < from) return 0;
        std::size_t k = i;                           // where the element's name starts
        if (k > from && text[k - 1] == ':') {        // after a prefix
            std::size_t p = k - 1;
            while (p > from && QuickScanner::nameChar(text[p - 1])) --p;
            if (p < k - 1) k = p;
        }
        if (k >= from + 2 && text[k - 1] == '/' && text[k - 2] == '<') return i + 4;
        at = i;
    }
    return 0;
}

struct SheetBlock {
    std::string xml;
    Cells cells;
    bool ok = false;
    std::size_t taken = 0;
    std::vector<std::string> open, closed;
    int elementsAfter = -1, textAfter = -1;
};

void parseBlock(SheetBlock& b, bool first, Budget& budget, bool date1904)
{
    try {
        SheetPart part(budget, date1904, b.cells);
        QuickScanner scanner(part);
        if (!first) {
            part.startFragment();
            scanner.startFragment();
        }
        b.ok = scanner.feedWhole(std::move(b.xml)) && !part.failed() && part.betweenRows();
        b.taken = part.taken();
        b.open = scanner.open();
        b.closed = scanner.closed();
        b.elementsAfter = scanner.elementsAfterClosing();
        b.textAfter = scanner.textAfterClosing();
    } catch (...) {                               // out of memory: the read as one decides
        b.ok = false;
    }
    b.xml = std::string();
}

// Reads a big worksheet part on several threads into out; false when the
// part is to be read as one instead (a small part, a single processor, or a
// part whose blocks do not fit together as one worksheet's rows: the
// sequential read then gives the part's own result, or its failure).
bool readSheetInParallel(const Package& pkg, const QString& name, Budget& budget, bool date1904, Cells& out)
{
    const unsigned cores = std::thread::hardware_concurrency();
    if (name.isEmpty() || cores < 3 || pkg.size(name) < kParallelSheetFrom || pkg.size(name) > kMaxPartBytes)
        return false;
    ZipFile f = pkg.open(name);
    if (!f) return false;
    const int workers = int(std::min(4u, cores - 1));

    std::vector<std::unique_ptr<SheetBlock>> blocks;
    std::mutex m;
    std::condition_variable work, room;
    std::size_t next = 0, done = 0;              // the next block to parse, the blocks parsed
    bool closing = false;
    std::vector<std::thread> threads;
    const auto stopWorkers = [&] {
        {
            const std::lock_guard lock(m);
            closing = true;
        }
        work.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    };
    struct Join {                                // the workers end with the read, however it ends
        decltype(stopWorkers)& stop;
        ~Join() { stop(); }
    } join{stopWorkers};
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            std::unique_lock lock(m);
            for (;;) {
                work.wait(lock, [&] { return closing || next < blocks.size(); });
                if (next >= blocks.size()) return;
                const std::size_t i = next++;
                SheetBlock& b = *blocks[i];
                lock.unlock();
                parseBlock(b, i == 0, budget, date1904);
                lock.lock();
                ++done;
                room.notify_one();
            }
        });
    const auto submit = [&](std::string&& xml) {
        auto b = std::make_unique<SheetBlock>();
        b->xml = std::move(xml);
        std::unique_lock lock(m);
        // At most two blocks a worker wait inflated.
        room.wait(lock, [&] { return blocks.size() - done < std::size_t(2 * workers); });
        blocks.push_back(std::move(b));
        work.notify_one();
    };

    std::string current;
    current.reserve(kBlockBytes + kChunk);
    qint64 total = 0;
    for (;;) {
        if (budget.stop) throw Failure{reason::tooBig()};
        const std::size_t had = current.size();
        current.resize(had + kChunk);
        const zip_int64_t n = zip_fread(f.get(), current.data() + had, kChunk);
        if (n < 0) throw Failure{reason::damaged()};
        current.resize(had + std::size_t(n));
        total += n;
        if (total > kMaxPartBytes) {             // the sequential read counts the text it drops
            stopWorkers();
            for (const auto& b : blocks) budget.giveBack(b->taken);
            return false;
        }
        if (n == 0) {
            submit(std::move(current));
            break;
        }
        if (current.size() >= kBlockBytes) {
            const std::size_t cut = rowEndCut(current, current.size() > kBlockBytes ? current.size() - kBlockBytes / 2 : 0);
            if (cut) {
                std::string rest = current.substr(cut);
                current.resize(cut);
                submit(std::move(current));
                current = std::move(rest);
                current.reserve(kBlockBytes + kChunk);
            }
        }
    }
    stopWorkers();

    // The blocks fit together when the first leaves exactly a worksheet and
    // its sheetData open, each middle one closes and leaves nothing, and the
    // last closes those two and adds nothing after the worksheet.
    bool fits = blocks.size() >= 2;
    for (const auto& b : blocks) fits = fits && b->ok;
    if (fits) {
        const std::vector<std::string>& head = blocks.front()->open;
        fits = head.size() == 2 && localName(head[0].c_str()) == "worksheet" && localName(head[1].c_str()) == "sheetData";
        for (std::size_t i = 1; fits && i + 1 < blocks.size(); ++i)
            fits = blocks[i]->open.empty() && blocks[i]->closed.empty();
        const SheetBlock& last = *blocks.back();
        fits = fits && last.open.empty() && last.closed == std::vector<std::string>{head[1], head[0]}
            && last.elementsAfter < 2 && last.textAfter < 2;
    }
    if (!fits) {
        for (const auto& b : blocks) budget.giveBack(b->taken);
        return false;
    }

    // One after another, as one read would have given them.
    std::size_t cellCount = 0;
    for (const auto& b : blocks) cellCount += b->cells.cells.size();
    out = Cells();
    out.active = blocks.front()->cells.active;
    out.cells.reserve(cellCount);
    for (const auto& b : blocks) {
        const auto offset = std::uint32_t(out.inlineTexts.size());
        for (CellEntry e : b->cells.cells) {
            if (e.kind == ValueKind::Inline) e.string += offset;
            out.cells.push_back(e);
        }
        out.inlineTexts.append(b->cells.inlineTexts);
        b->cells = Cells();
    }
    return true;
}

// The shared strings, read on a thread of their own when the part is big.
class SharedStrings {
public:
    SharedStrings(const QByteArray& bytes, const Package& pkg, const QString& part, Budget& budget)
        : budget_(budget), part_(budget)
    {
        if (part.isEmpty() || !pkg.has(part)) return;
        if (pkg.size(part) >= kParallelStringsFrom && std::thread::hardware_concurrency() > 1) {
            thread_ = std::thread([this, &bytes, part] {
                try {
                    const Package own(bytes);        // a container handle is not shared between threads
                    readBigPart(own, part, part_, &budget_.stop);
                } catch (const Failure& f) {
                    failure_ = f.reason;
                } catch (const std::bad_alloc&) {
                    failure_ = reason::tooBig();
                }
                if (!failure_.isEmpty()) budget_.stop = true;
            });
        } else {
            readBigPart(pkg, part, part_);
        }
    }
    ~SharedStrings()
    {
        budget_.stop = true;
        if (thread_.joinable()) thread_.join();
    }
    // The table, once it is read whole.
    StringTable& table()
    {
        if (thread_.joinable()) thread_.join();
        if (!failure_.isEmpty()) throw Failure{failure_};
        return part_.strings;
    }

private:
    Budget& budget_;
    StringsPart part_;
    std::thread thread_;
    QString failure_;
};

} // namespace

QString readXlsx(const QByteArray& bytes, WorkbookData& wb)
{
    return guardedRead(wb, [&]() -> QString {
        Package pkg(bytes);
        if (!pkg.isOpen()) return reason::damaged();

        const auto root = readRelationships(pkg, QString());
        QString main = findByType(root, u"officeDocument");
        if (main.isEmpty() && pkg.has(QStringLiteral("xl/workbook.xml"))) main = QStringLiteral("xl/workbook.xml");
        if (main.isEmpty() || !pkg.has(main)) {
            if (pkg.has(QStringLiteral("xl/workbook.bin")) || main.endsWith(QLatin1String(".bin")))
                return reason::binaryXlsx();
            return reason::notWorkbook();
        }
        if (main.endsWith(QLatin1String(".bin"))) return reason::binaryXlsx();

        const auto rels = readRelationships(pkg, main);
        WorkbookPart book(rels);
        if (!readPart(pkg, main, book)) throw Failure{reason::damaged()};
        wb.date1904 = book.date1904;

        QString styles = findByType(rels, u"styles");
        if (styles.isEmpty()) styles = resolve(partFolder(main), QStringLiteral("styles.xml"));
        readStyles(pkg, styles, wb);

        QString shared = findByType(rels, u"sharedStrings");
        if (shared.isEmpty()) shared = resolve(partFolder(main), QStringLiteral("sharedStrings.xml"));
        Budget budget;
        SharedStrings strings(bytes, pkg, shared, budget);

        std::vector<std::pair<std::size_t, Cells>> read;   // the sheet's index, its cells
        Builder b(wb);
        for (std::size_t i = 0; i < book.tabs.size(); ++i) {
            const SheetEntry& e = book.tabs[i];
            if (e.part.isEmpty()) continue;          // chart and dialog sheets hold no cells
            if (int(i) == book.activeTab) wb.activeSheet = int(wb.sheets.size()) + 1;
            b.addSheet(e.name);
            read.emplace_back(wb.sheets.size() - 1, Cells());
            Cells& cells = read.back().second;
            if (!readSheetInParallel(pkg, e.part, budget, wb.date1904, cells)) {
                cells = Cells();
                SheetPart sheet(budget, wb.date1904, cells);
                if (!readBigPart(pkg, e.part, sheet)) throw Failure{reason::damaged()};
            }
        }

        StringTable& table = strings.table();
        const std::size_t sharedCount = table.size();
        if (!b.hold(table.heldBytes())) throw Failure{reason::tooBig()};
        wb.strings = std::move(table);
        for (auto& [index, cells] : read) {
            SheetData& sh = wb.sheets[index];
            if (cells.active.row) sh.active = cells.active;
            if (!b.hold(cells.inlineTexts.heldBytes())) throw Failure{reason::tooBig()};
            const std::uint32_t offset = wb.strings.append(cells.inlineTexts);
            cells.inlineTexts = StringTable();
            for (CellEntry& c : cells.cells) {
                if (c.kind == ValueKind::Inline) {
                    c.kind = ValueKind::Text;
                    c.string += offset;
                } else if (c.kind == ValueKind::Text && c.string >= sharedCount) {
                    throw Failure{reason::damaged()};   // a string the table does not hold
                }
            }
            if (!b.adoptCells(sh, std::move(cells.cells))) throw Failure{reason::tooBig()};
        }
        b.finish();
        return QString();
    });
}

} // namespace rt::sheet::detail
