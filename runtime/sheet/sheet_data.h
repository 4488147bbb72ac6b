#pragma once
// What the two file readers build and the workbook handles look at. Not part
// of the reader's public interface.

#include "workbook.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace rt::sheet::detail {

// The largest sheet the readers accept (the limits of the .xlsx format). A
// cell or a row numbered beyond them makes the file unreadable (damaged).
constexpr std::uint32_t kMaxRow = 1048576;
constexpr std::uint32_t kMaxColumn = 16384;
// A workbook with more stored values than this is refused as too big: the
// readers never let a small compressed file grow into gigabytes of cells.
constexpr std::size_t kMaxCells = 10'000'000;
// Largest file, and largest uncompressed part of one, that is read at all
// (the text a cell loses to kMaxTextUnits is not counted in its part).
constexpr qint64 kMaxFileBytes = 512LL << 20;
constexpr qint64 kMaxPartBytes = 256LL << 20;
// The most the cells and texts of a workbook may take in memory.
constexpr std::size_t kMaxHeldBytes = std::size_t(1) << 30;
// A cell's text is cut at this many UTF-16 units (the spreadsheet
// applications' own limit), never between the two halves of a pair.
constexpr std::size_t kMaxTextUnits = 32767;
// The largest block whose text a current region gives.
constexpr qint64 kMaxRegionCells = 10'000'000;

// Inline only while a reader collects a sheet: a text of its own, not yet
// among the workbook's strings.
enum class ValueKind : std::uint8_t { Number, Bool, Text, Inline };

// One stored value; the cells of a sheet are kept sorted by row, then column.
struct CellEntry {
    std::uint32_t row;
    std::uint16_t column;
    ValueKind kind;
    std::uint32_t xf;          // index into WorkbookData::formats
    union {
        double number;         // Number, Bool (1 or 0)
        std::uint32_t string;  // Text: index into WorkbookData::strings
    };
};

struct SheetData {
    QString name;
    std::vector<CellEntry> cells;
    CellRange used;
    CellAddress active{1, 1};
    // Where each row's cells start in cells (row used.firstRow + i at
    // rowStart[i], the last entry one past the end); empty for a sheet whose
    // rows are too sparse for it to pay.
    std::vector<std::uint32_t> rowStart;
    // The cells' places ordered by column, then row (column << 32 | row), made
    // when a current region is first asked for.
    mutable std::vector<std::uint64_t> byColumn;
    mutable std::unique_ptr<std::once_flag> byColumnOnce = std::make_unique<std::once_flag>();
};

// The number format of one cell format record (xf).
struct FormatInfo {
    QString text = QStringLiteral("General");
    bool isDate = false;
};

// The texts of a workbook as UTF-8 bytes, one after another; a text is
// decoded only when a cell holding it is read.
class StringTable {
public:
    std::size_t size() const { return ends_.size(); }
    std::string_view view(std::size_t i) const
    {
        const std::size_t from = i ? ends_[i - 1] : 0;
        return std::string_view(bytes_.data() + from, ends_[i] - from);
    }
    QString text(std::size_t i) const
    {
        const std::string_view v = view(i);
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    }
    void add(std::string_view utf8)
    {
        bytes_.append(utf8);
        ends_.push_back(bytes_.size());
    }
    // Appends every text of another table; returns the index of its first.
    std::uint32_t append(const StringTable& other)
    {
        const auto first = std::uint32_t(size());
        const std::size_t base = bytes_.size();
        bytes_.append(other.bytes_);
        ends_.reserve(ends_.size() + other.ends_.size());
        for (const std::size_t e : other.ends_) ends_.push_back(base + e);
        return first;
    }
    // What a text of n bytes adds to the memory the table takes.
    static std::size_t cost(std::size_t n) { return n + sizeof(std::size_t); }
    std::size_t heldBytes() const { return bytes_.size() + ends_.size() * sizeof(std::size_t); }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;     // one past the last byte of each text
};

// The first bytes of utf8 that make at most kMaxTextUnits UTF-16 units
// (well-formed UTF-8 assumed); the cut never falls inside a character.
std::size_t cutAtTextLimit(std::string_view utf8);

struct WorkbookData {
    std::vector<SheetData> sheets;
    StringTable strings;               // shared and inline texts
    std::vector<FormatInfo> formats;   // by xf index; a missing index is General
    bool date1904 = false;
    int activeSheet = 1;               // 1-based index into sheets
};

// The reasons a file is refused, as Workbook::error() gives them.
namespace reason {
inline QString notFound() { return QStringLiteral(": no se encuentra o no se puede abrir."); }
inline QString emptyFile() { return QStringLiteral(": el archivo está vacío."); }
inline QString notWorkbook() { return QStringLiteral(": no es un libro de Excel (.xlsx o .xls)."); }
inline QString damaged() { return QStringLiteral(": el archivo está dañado o incompleto."); }
inline QString encrypted() { return QStringLiteral(": el libro está protegido con contraseña."); }
inline QString oldFormat() { return QStringLiteral(": el libro es de una versión de Excel anterior a 97."); }
inline QString binaryXlsx() { return QStringLiteral(": el libro está guardado como libro binario (.xlsb)."); }
inline QString tooBig() { return QStringLiteral(": el libro es demasiado grande."); }
inline QString noSheets() { return QStringLiteral(": el libro no tiene hojas de cálculo."); }
} // namespace reason

// Collects what a reader finds, enforcing the limits above.
class Builder {
public:
    explicit Builder(WorkbookData& wb) : wb_(wb) {}

    SheetData& addSheet(const QString& name);
    // Adds a text (cut at kMaxTextUnits); returns its index.
    std::uint32_t addString(std::string_view utf8);
    std::uint32_t addString(const QString& s);
    // Takes the cells a reader collected for a sheet (rows and columns within
    // the limits); false once the workbook holds too much.
    bool adoptCells(SheetData& sh, std::vector<CellEntry>&& cells);
    // Counts memory the reader holds outside the workbook; false when the
    // total passes kMaxHeldBytes.
    bool hold(std::size_t bytes);

    // row and column 1-based; a place outside the limits throws the Failure
    // of a damaged file. Returns false once the workbook holds too many
    // cells (reading must stop).
    bool addNumber(SheetData& sh, std::uint32_t row, std::uint32_t column, std::uint32_t xf, double v);
    bool addBool(SheetData& sh, std::uint32_t row, std::uint32_t column, std::uint32_t xf, bool v);
    bool addText(SheetData& sh, std::uint32_t row, std::uint32_t column, std::uint32_t xf, std::uint32_t string);

    bool tooBig() const { return tooBig_; }

    // Sorts the cells, keeps the last value written to a cell, computes the
    // used ranges and fills in the format table. Call once at the end.
    void finish();

private:
    bool add(SheetData& sh, std::uint32_t row, std::uint32_t column, const CellEntry& e);
    WorkbookData& wb_;
    std::size_t cells_ = 0;
    std::size_t held_ = 0;
    bool tooBig_ = false;
};

// Thrown by a reader for a reason that ends the whole read.
struct Failure {
    QString reason;
};

// Runs a reader's body (which returns "" or a reason): a Failure it throws,
// or running out of memory, leaves wb empty and gives the reason.
template <class Body>
QString guardedRead(WorkbookData& wb, Body&& body)
{
    try {
        return body();
    } catch (const Failure& f) {
        wb = WorkbookData();
        return f.reason;
    } catch (const std::bad_alloc&) {
        wb = WorkbookData();
        return reason::tooBig();
    }
}

// Each reader fills wb from the file's bytes; it returns an empty text on
// success, else one of the reasons above.
QString readXlsx(const QByteArray& bytes, WorkbookData& wb);
QString readXls(const QByteArray& bytes, WorkbookData& wb);

} // namespace rt::sheet::detail
