/*
 * Gets a file name or a colour, from a queued answer first, else from a dialog unless the program
 * runs unattended. Both requests take the same course: find the answer, record it, and write to
 * the caller's variables only when it is no cancel. Queues and records live in one static object,
 * which the test functions fill, read and clear.
 */
#include "filedialog.h"

#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/messagebox.h"
#include "runtime/core/systemerror.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QQueue>

namespace rt {

namespace {
struct DialogSeam {
    QQueue<QString> fileNames;
    QList<test::ShownFileDialog> files;
    QQueue<qint32> colors;
    QList<test::ShownColorDialog> colorsShown;
};
DialogSeam& seam()
{
    static DialogSeam s;
    return s;
}

// Keeps the newest 1000 entries, so a long run does not grow the record without end.
template <class T>
void remember(QList<T>& list, const T& item)
{
    if (list.size() >= 1000) list.removeFirst();
    list.append(item);
}

QString askFileName(const QString& title, const QString& extension, const QString& filter)
{
    QFileDialog dlg(QApplication::activeWindow(), title);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = fileDialogFilters(filter);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    if (!extension.isEmpty()) dlg.setDefaultSuffix(extension.toLower());
    // The inner block ends the NestedEventLoop before halted() is checked, so the Halt is thrown
    // outside it. A halt thus leaves as an exception, not as a cancel, and the request is not
    // recorded.
    int result;
    {
        NestedEventLoop loop;
        result = dlg.exec();
    }
    if (halted()) throw Halt{};
    if (result != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}

// Red is the lowest byte: red 255, green 128, blue 0 gives 255 + 32768 = 33023.
qint32 toColor(const QColor& c) { return c.red() + 256 * c.green() + 65536 * c.blue(); }
} // namespace

QStringList fileDialogFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(u',');
    // Parts are taken two at a time and an unpaired last one is dropped, so an empty filter gives
    // an empty list. "Images,*.png;*.jpg" becomes "Images (*.png *.jpg)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        out.append(description + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return out;
}

int getFileOpenName(const QString& title, QString& path, QString& fileName, const QString& extension,
                    const QString& filter)
{
    DialogSeam& s = seam();
    test::ShownFileDialog shown{title, extension, filter, QString()};
    // The queue's length is tested, not the name, so a queued empty name is used up as a cancel
    // and opens no dialog.
    if (!s.fileNames.isEmpty()) shown.answer = s.fileNames.dequeue();
    else if (!test::unattended()) shown.answer = askFileName(title, extension, filter);
    remember(s.files, shown);
    if (shown.answer.isEmpty()) return 0;
    path = shown.answer;
    fileName = QFileInfo(shown.answer).fileName();
    return 1;
}

int chooseColor(qint32& color)
{
    DialogSeam& s = seam();
    test::ShownColorDialog shown{color, -1};
    if (!s.colors.isEmpty()) {
        shown.answer = s.colors.dequeue();
    } else if (!test::unattended()) {
        QColor c;
        {
            NestedEventLoop loop;
            c = QColorDialog::getColor(rgbColor(color), QApplication::activeWindow());
        }
        if (halted()) throw Halt{};
        // A cancelled colour dialog returns an invalid colour, which leaves the answer at -1.
        if (c.isValid()) shown.answer = toColor(c);
    }
    remember(s.colorsShown, shown);
    // Zero is black and a proper choice; only negative values count as a cancel.
    if (shown.answer < 0) return 0;
    color = shown.answer;
    return 1;
}

namespace test {
void queueFileName(const QString& path) { seam().fileNames.enqueue(path); }
int queuedFileNames() { return int(seam().fileNames.size()); }
QList<ShownFileDialog> shownFileDialogs() { return seam().files; }
// Clears the record only; names still queued stay.
void clearShownFileDialogs() { seam().files.clear(); }
void queueColor(qint32 color) { seam().colors.enqueue(color); }
QList<ShownColorDialog> shownColorDialogs() { return seam().colorsShown; }
void clearShownColorDialogs() { seam().colorsShown.clear(); }
} // namespace test

} // namespace rt
