// The .xlsx reader: the zip container through libzip, each XML part streamed
// through QXmlStreamReader. Elements are matched by local name, so the
// transitional and the strict namespaces and any prefix read the same.

#include "number_format.h"
#include "sheet_data.h"

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QUrl>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <memory>
#include <thread>
#include <zip.h>

namespace rt::sheet::detail {

namespace {

// A part up to this size is decompressed whole (and a big sheet then read by
// several threads); a bigger one is read as it is decompressed.
constexpr qint64 kMaxInMemoryPart = 256LL << 20;

// A zip entry as a sequential device, so that a big sheet is parsed as it is
// decompressed, never held whole in memory.
class ZipEntryDevice : public QIODevice {
public:
    explicit ZipEntryDevice(zip_file_t* f) : f_(f) { open(QIODevice::ReadOnly); }
    ~ZipEntryDevice() override { zip_fclose(f_); }
    bool isSequential() const override { return true; }
    bool failed() const { return failed_; }
    bool tooBig() const { return tooBig_; }

protected:
    // Fills the request whole except at the end of the entry: a short read
    // would look like the end of the document to the XML reader.
    qint64 readData(char* data, qint64 max) override
    {
        if (failed_) return -1;
        qint64 got = 0;
        while (got < max && !done_) {
            const zip_int64_t n = zip_fread(f_, data + got, zip_uint64_t(max - got));
            if (n < 0) {
                failed_ = true;   // a damaged or truncated entry (bad CRC, short data)
                return -1;
            }
            if (n == 0) done_ = true;
            got += n;
            total_ += n;
            if (total_ > kMaxPartBytes) {
                failed_ = tooBig_ = true;
                return -1;
            }
        }
        return got;
    }
    bool atEnd() const override { return (done_ || failed_) && QIODevice::atEnd(); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* f_;
    qint64 total_ = 0;
    bool failed_ = false, tooBig_ = false, done_ = false;
};

struct ZipDeleter {
    void operator()(zip_t* z) const { zip_discard(z); }
};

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

    // The part as a device; a null pointer when the part does not exist.
    std::unique_ptr<ZipEntryDevice> open(const QString& name) const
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
        return std::make_unique<ZipEntryDevice>(f);
    }

private:
    zip_int64_t index(const QString& name) const
    {
        if (name.isEmpty()) return -1;
        return zip_name_locate(zip_.get(), name.toUtf8().constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    }
    std::unique_ptr<zip_t, ZipDeleter> zip_;
};

// After a part has been read: a broken entry or broken XML fails the read.
void checkRead(const QXmlStreamReader& xml, const ZipEntryDevice& dev)
{
    if (dev.tooBig()) throw Failure{reason::tooBig()};
    if (dev.failed()) throw Failure{reason::damaged()};
    if (xml.hasError()) throw Failure{reason::damaged()};
}

QStringView attr(const QXmlStreamAttributes& a, QStringView name)
{
    for (const QXmlStreamAttribute& x : a)
        if (x.name() == name) return x.value();
    return {};
}

// The relationship id attribute (r:id), whatever its prefix and namespace.
QStringView relationshipId(const QXmlStreamAttributes& a)
{
    for (const QXmlStreamAttribute& x : a)
        if (x.name() == u"id" && !x.namespaceUri().isEmpty()) return x.value();
    return {};
}

bool isTrue(QStringView v)
{
    return v == u"1" || v == u"true" || v == u"on";
}

// A whole number attribute; fallback when missing or not a number.
long long toInt(QStringView v, long long fallback)
{
    bool ok = false;
    const long long n = v.trimmed().toLongLong(&ok);
    return ok ? n : fallback;
}

bool toDouble(QStringView v, double* out)
{
    v = v.trimmed();
    char buf[64];
    if (v.isEmpty() || v.size() >= qsizetype(sizeof buf)) return false;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char16_t c = v[i].unicode();
        if (c > 0x7f) return false;
        buf[i] = char(c);
    }
    const char* begin = buf;
    if (*begin == '+') ++begin;
    const auto r = std::from_chars(begin, buf + v.size(), *out);
    return r.ec == std::errc() && r.ptr == buf + v.size() && std::isfinite(*out);
}

// "AB12" into column 28, row 12; a missing part is left at 0. False for
// anything that is no cell reference inside the sheet's limits.
bool parseReference(QStringView ref, std::uint32_t* row, std::uint32_t* column)
{
    qsizetype i = 0;
    std::uint64_t col = 0, r = 0;
    if (i < ref.size() && ref[i] == u'$') ++i;
    const qsizetype letters = i;
    while (i < ref.size() && ((ref[i] >= u'A' && ref[i] <= u'Z') || (ref[i] >= u'a' && ref[i] <= u'z'))) {
        col = col * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        if (col > kMaxColumn) return false;
        ++i;
    }
    if (i < ref.size() && ref[i] == u'$') ++i;
    const qsizetype digits = i;
    while (i < ref.size() && ref[i] >= u'0' && ref[i] <= u'9') {
        r = r * 10 + (ref[i].unicode() - u'0');
        if (r > kMaxRow) return false;
        ++i;
    }
    if (i != ref.size() || (digits == letters && i == digits)) return false;
    *row = std::uint32_t(r);
    *column = std::uint32_t(col);
    return true;
}

// Text in the parts escapes characters XML cannot hold as _xHHHH_.
QString unescape(QString s)
{
    if (!s.contains(QLatin1String("_x"))) return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const ushort code = QStringView(s).mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The text of a shared or inline string item (si or is): its t elements,
// those of its rich-text runs included, without the phonetic runs.
QString readStringItem(QXmlStreamReader& xml)
{
    QString text;
    int depth = 0;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const QStringView n = xml.name();
            if (n == u"t") text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (n == u"rPh" || n == u"phoneticPr" || n == u"rPr") xml.skipCurrentElement();
            else ++depth;
        } else if (t == QXmlStreamReader::EndElement) {
            if (depth == 0) break;
            --depth;
        }
    }
    return unescape(std::move(text));
}

QString partFolder(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target resolved against the folder of the part that names it.
QString resolve(const QString& folder, QStringView target)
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

QHash<QString, Relationship> readRelationships(const Package& pkg, const QString& part)
{
    QHash<QString, Relationship> rels;
    const QString folder = partFolder(part);
    const QString relsName = folder + QStringLiteral("_rels/") + part.mid(folder.size()) + QStringLiteral(".rels");
    auto dev = pkg.open(relsName);
    if (!dev) return rels;
    QXmlStreamReader xml(dev.get());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship") continue;
        const auto a = xml.attributes();
        if (attr(a, u"TargetMode") == u"External") continue;
        const QStringView type = attr(a, u"Type");
        Relationship r;
        r.type = type.mid(type.lastIndexOf(u'/') + 1).toString();
        r.target = resolve(part.isEmpty() ? QString() : folder, attr(a, u"Target"));
        rels.insert(attr(a, u"Id").toString(), r);
    }
    checkRead(xml, *dev);
    return rels;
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

struct WorkbookPart {
    std::vector<SheetEntry> tabs;   // every sheet in tab order, chart sheets too
    int activeTab = 0;
    bool date1904 = false;
};

WorkbookPart readWorkbookPart(const Package& pkg, const QString& part, const QHash<QString, Relationship>& rels)
{
    WorkbookPart wb;
    auto dev = pkg.open(part);
    if (!dev) throw Failure{reason::damaged()};
    QXmlStreamReader xml(dev.get());
    bool firstView = true;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringView n = xml.name();
        if (n == u"sheet") {
            const auto a = xml.attributes();
            SheetEntry e;
            e.name = unescape(attr(a, u"name").toString());
            const auto rel = rels.constFind(relationshipId(a).toString());
            if (rel != rels.constEnd() && rel->type == u"worksheet") e.part = rel->target;
            wb.tabs.push_back(e);
        } else if (n == u"workbookPr") {
            wb.date1904 = isTrue(attr(xml.attributes(), u"date1904"));
        } else if (n == u"workbookView" && firstView) {
            firstView = false;
            wb.activeTab = int(std::clamp<long long>(toInt(attr(xml.attributes(), u"activeTab"), 0), 0, 1 << 20));
        }
    }
    checkRead(xml, *dev);
    return wb;
}

void readStyles(const Package& pkg, const QString& part, WorkbookData& wb)
{
    auto dev = part.isEmpty() ? nullptr : pkg.open(part);
    if (!dev) return;
    QHash<long long, QString> custom;
    std::vector<long long> xfFormats;
    QXmlStreamReader xml(dev.get());
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") inCellXfs = false;
        if (t != QXmlStreamReader::StartElement) continue;
        const QStringView n = xml.name();
        if (n == u"numFmt") {
            const auto a = xml.attributes();
            custom.insert(toInt(attr(a, u"numFmtId"), -1), unescape(attr(a, u"formatCode").toString()));
        } else if (n == u"cellXfs") {
            inCellXfs = true;
        } else if (n == u"xf" && inCellXfs) {
            if (xfFormats.size() >= 1'000'000) throw Failure{reason::tooBig()};
            xfFormats.push_back(toInt(attr(xml.attributes(), u"numFmtId"), 0));
        }
    }
    checkRead(xml, *dev);
    wb.formats.resize(xfFormats.size());
    for (std::size_t i = 0; i < xfFormats.size(); ++i) {
        const long long id = xfFormats[i];
        QString text = custom.value(id);
        if (text.isNull() && id >= 0 && id < 1000) text = builtinFormat(int(id));
        if (!text.isEmpty()) wb.formats[i].text = text;
    }
}

void readSharedStrings(const Package& pkg, const QString& part, Builder& b)
{
    auto dev = part.isEmpty() ? nullptr : pkg.open(part);
    if (!dev) return;
    QXmlStreamReader xml(dev.get());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"si") b.addString(readStringItem(xml));
    }
    checkRead(xml, *dev);
}

// What one parse of (a piece of) a worksheet found: its cells, with the
// inline texts kept apart until they join the workbook's strings.
struct Cells {
    std::vector<CellEntry> cells;
    std::vector<QString> inlineTexts;
    CellAddress active;
    bool rowWithoutNumber = false;
};

// Reads the elements of a worksheet, or of a run of its rows, into out.
class SheetParser {
public:
    SheetParser(std::size_t sharedCount, bool date1904) : sharedCount_(sharedCount), date1904_(date1904) {}

    void parse(QXmlStreamReader& xml, Cells& out) const
    {
        std::uint32_t row = 0, column = 0;
        QString activePane = QStringLiteral("topLeft");
        bool viewSeen = false, selectionTaken = false;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            const QStringView n = xml.name();
            if (n == u"c") {
                readCell(xml, row, column, out);
            } else if (n == u"row") {
                const long long r = toInt(attr(xml.attributes(), u"r"), -1);
                if (r >= 1 && r <= kMaxRow) {
                    row = std::uint32_t(r);
                } else {
                    out.rowWithoutNumber = true;
                    ++row;
                }
                column = 0;
            } else if (n == u"sheetView") {
                if (viewSeen) { xml.skipCurrentElement(); continue; }
                viewSeen = true;
            } else if (n == u"pane") {
                const QStringView p = attr(xml.attributes(), u"activePane");
                if (!p.isEmpty()) activePane = p.toString();
            } else if (n == u"selection" && !selectionTaken) {
                const auto a = xml.attributes();
                QStringView pane = attr(a, u"pane");
                if (pane.isEmpty()) pane = u"topLeft";
                std::uint32_t rr = 0, cc = 0;
                if (pane == activePane && parseReference(attr(a, u"activeCell"), &rr, &cc) && rr && cc) {
                    out.active = CellAddress{int(rr), int(cc)};
                    selectionTaken = true;
                }
            } else if (n == u"sheetData" || n == u"worksheet" || n == u"sheetViews" || n == u"piece") {
                // containers: read on
            } else {
                xml.skipCurrentElement();
            }
        }
    }

private:
    void readCell(QXmlStreamReader& xml, std::uint32_t& row, std::uint32_t& column, Cells& out) const
    {
        const auto a = xml.attributes();
        std::uint32_t r = row, c = column + 1;
        const QStringView ref = attr(a, u"r");
        if (!ref.isEmpty()) {
            std::uint32_t rr = 0, cc = 0;
            if (!parseReference(ref, &rr, &cc) || cc == 0) {
                xml.skipCurrentElement();       // no usable reference: the cell is ignored
                return;
            }
            c = cc;
            if (rr) r = rr;
        }
        row = r;
        column = c;
        const long long s = toInt(attr(a, u"s"), 0);
        const std::uint32_t xf = s < 0 || s > 0xFFFFFFF ? 0 : std::uint32_t(s);
        const QStringView type = attr(a, u"t");
        QString value;
        bool hasValue = false, hasInline = false;
        while (!xml.atEnd()) {
            const auto t = xml.readNext();
            if (t == QXmlStreamReader::EndElement) break;
            if (t != QXmlStreamReader::StartElement) continue;
            if (xml.name() == u"v") {
                value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                hasValue = true;
            } else if (xml.name() == u"is") {
                value = readStringItem(xml);
                hasInline = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        if (r < 1 || r > kMaxRow || c > kMaxColumn) return;
        CellEntry e{};
        e.row = r;
        e.column = std::uint16_t(c);
        e.xf = xf;
        auto text = [&](QString t) {
            e.kind = ValueKind::Inline;
            e.string = std::uint32_t(out.inlineTexts.size());
            out.inlineTexts.push_back(std::move(t));
            out.cells.push_back(e);
        };
        auto number = [&](ValueKind k, double v) {
            e.kind = k;
            e.number = v;
            out.cells.push_back(e);
        };
        if (type == u"s") {
            double idx = 0;
            if (hasValue && toDouble(value, &idx) && idx >= 0 && idx < double(sharedCount_) && idx == std::floor(idx)) {
                e.kind = ValueKind::Text;
                e.string = std::uint32_t(idx);
                out.cells.push_back(e);
            }
        } else if (type == u"inlineStr") {
            if (hasInline) text(std::move(value));
            else if (hasValue) text(unescape(std::move(value)));
        } else if (type == u"str") {
            if (hasValue) text(unescape(std::move(value)));
        } else if (type == u"b") {
            if (hasValue) number(ValueKind::Bool, value.trimmed() == u"1" || value.trimmed() == u"true" ? 1 : 0);
        } else if (type == u"e") {
            // an error value reads as an empty cell
        } else if (type == u"d") {
            // an ISO 8601 date: kept as its serial, like every other day
            const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
            if (hasValue && dt.isValid()) {
                const QDate base = date1904_ ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
                double serial = double(base.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
                if (!date1904_ && serial < 61) serial -= 1;   // before the 1900 system's extra day
                number(ValueKind::Number, serial);
            }
        } else {
            double v = 0;
            if (hasValue && toDouble(value, &v)) number(ValueKind::Number, v);
        }
        if (out.cells.size() > kMaxCells) throw Failure{reason::tooBig()};
    }

    std::size_t sharedCount_;
    bool date1904_;
};

void addCells(const Cells& in, SheetData& sh, Builder& b)
{
    for (const CellEntry& e : in.cells) {
        bool more;
        switch (e.kind) {
        case ValueKind::Text: more = b.addText(sh, e.row, e.column, e.xf, e.string); break;
        case ValueKind::Inline: more = b.addText(sh, e.row, e.column, e.xf, b.addString(in.inlineTexts[e.string])); break;
        case ValueKind::Bool: more = b.addBool(sh, e.row, e.column, e.xf, e.number != 0); break;
        default: more = b.addNumber(sh, e.row, e.column, e.xf, e.number); break;
        }
        if (!more) throw Failure{reason::tooBig()};
    }
}

// A big sheet is parsed by several threads, each taking a run of whole rows:
// the XML reader is the slow part of reading a workbook. The pieces are cut
// at the row tags and each is read with the namespaces of the document; when
// anything does not fit (rows without numbers, a row tag inside a comment, a
// piece that is no well-formed XML), the sheet is read in one go instead.
constexpr qsizetype kParallelFrom = 2 << 20;

bool readInPieces(const QByteArray& xmlBytes, const SheetParser& parser, Cells& out)
{
    const int threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    if (threads < 2) return false;
    // The sheetData element and the prefix its tags carry.
    const qsizetype open = xmlBytes.indexOf("sheetData");
    if (open < 1) return false;
    const qsizetype lt = xmlBytes.lastIndexOf('<', open);
    if (lt < 0 || open - lt > 64) return false;
    const QByteArray prefix = xmlBytes.mid(lt + 1, open - lt - 1);      // "" or "x:"
    if (prefix.contains('/') || prefix.contains('>')) return false;
    const qsizetype dataStart = xmlBytes.indexOf('>', open);
    const qsizetype dataEnd = xmlBytes.indexOf(QByteArray("</" + prefix + "sheetData"), dataStart);
    if (dataStart < 0 || dataEnd < 0 || xmlBytes[dataStart - 1] == '/') return false;

    const QByteArray rowTag = QByteArray("<" + prefix + "row");
    std::vector<qsizetype> cuts{dataStart + 1};
    const qsizetype step = (dataEnd - dataStart) / threads;
    for (int i = 1; i < threads; ++i) {
        qsizetype p = xmlBytes.indexOf(rowTag, dataStart + i * step);
        while (p >= 0 && p < dataEnd) {
            const char next = xmlBytes[p + rowTag.size()];
            if (next == ' ' || next == '>' || next == '/' || next == '\t' || next == '\n' || next == '\r') break;
            p = xmlBytes.indexOf(rowTag, p + 1);
        }
        if (p < 0 || p >= dataEnd) break;
        if (p > cuts.back()) cuts.push_back(p);
    }
    cuts.push_back(dataEnd);

    // The rest of the document (views, selection) and its namespaces.
    const QByteArray rest = QByteArray(xmlBytes.left(dataStart + 1) + xmlBytes.mid(dataEnd));
    QXmlStreamReader head(rest);
    QByteArray namespaces;
    while (!head.atEnd()) {
        if (head.readNext() == QXmlStreamReader::StartElement) {
            for (const QXmlStreamNamespaceDeclaration& d : head.namespaceDeclarations()) {
                namespaces += " xmlns";
                if (!d.prefix().isEmpty()) namespaces += ":" + d.prefix().toUtf8();
                namespaces += "=\"" + d.namespaceUri().toUtf8().replace('"', "&quot;") + "\"";
            }
            break;
        }
    }
    Cells restCells;
    QXmlStreamReader whole(rest);
    parser.parse(whole, restCells);
    if (whole.hasError()) return false;

    std::vector<Cells> pieces(cuts.size() - 1);
    std::vector<char> failed(pieces.size(), 0);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        workers.emplace_back([&, i] {
            try {
                const QByteArray doc =
                    QByteArray("<piece" + namespaces + ">" + xmlBytes.mid(cuts[i], cuts[i + 1] - cuts[i]) + "</piece>");
                QXmlStreamReader xml(doc);
                parser.parse(xml, pieces[i]);
                failed[i] = xml.hasError() || pieces[i].rowWithoutNumber;
            } catch (...) {
                failed[i] = 1;
            }
        });
    }
    for (std::thread& t : workers) t.join();
    for (char f : failed)
        if (f) return false;
    out.active = restCells.active;
    for (Cells& p : pieces) {
        const auto offset = std::uint32_t(out.inlineTexts.size());
        for (CellEntry& e : p.cells)
            if (e.kind == ValueKind::Inline) e.string += offset;
        out.cells.insert(out.cells.end(), p.cells.begin(), p.cells.end());
        std::move(p.inlineTexts.begin(), p.inlineTexts.end(), std::back_inserter(out.inlineTexts));
        if (out.cells.size() > kMaxCells) throw Failure{reason::tooBig()};
    }
    return true;
}

void readWorksheet(const Package& pkg, const QString& part, SheetData& sh, Builder& b, std::size_t sharedCount,
                   bool date1904)
{
    const SheetParser parser(sharedCount, date1904);
    Cells cells;
    const qint64 size = pkg.size(part);
    if (size >= kParallelFrom && size <= kMaxInMemoryPart) {
        auto dev = pkg.open(part);
        if (!dev) throw Failure{reason::damaged()};
        const QByteArray bytes = dev->readAll();
        if (dev->tooBig()) throw Failure{reason::tooBig()};
        if (dev->failed()) throw Failure{reason::damaged()};
        if (!readInPieces(bytes, parser, cells)) {
            cells = Cells();
            QXmlStreamReader xml(bytes);
            parser.parse(xml, cells);
            if (xml.hasError()) throw Failure{reason::damaged()};
        }
    } else {
        auto dev = pkg.open(part);
        if (!dev) throw Failure{reason::damaged()};
        QXmlStreamReader xml(dev.get());
        parser.parse(xml, cells);
        checkRead(xml, *dev);
    }
    if (cells.active.row) sh.active = cells.active;
    addCells(cells, sh, b);
}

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
        const WorkbookPart book = readWorkbookPart(pkg, main, rels);
        wb.date1904 = book.date1904;

        QString styles = findByType(rels, u"styles");
        if (styles.isEmpty()) styles = resolve(partFolder(main), u"styles.xml");
        readStyles(pkg, styles, wb);

        Builder b(wb);
        QString shared = findByType(rels, u"sharedStrings");
        if (shared.isEmpty()) shared = resolve(partFolder(main), u"sharedStrings.xml");
        readSharedStrings(pkg, shared, b);
        const std::size_t sharedCount = wb.strings.size();

        for (std::size_t i = 0; i < book.tabs.size(); ++i) {
            const SheetEntry& e = book.tabs[i];
            if (e.part.isEmpty()) continue;          // chart and dialog sheets hold no cells
            if (int(i) == book.activeTab) wb.activeSheet = int(wb.sheets.size()) + 1;
            SheetData& sh = b.addSheet(e.name);
            readWorksheet(pkg, e.part, sh, b, sharedCount, wb.date1904);
        }
        b.finish();
        return QString();
    });
}

} // namespace rt::sheet::detail
