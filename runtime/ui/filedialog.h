#pragma once
// The file-open dialog and the colour-choice dialog, with test seams.
//
// The file dialog takes a title, a default extension and a filter text of
// comma-separated pairs, each a description and its pattern, e.g.
// "Archivos de Microsoft Office Excel 2003(*.xls ),*.xls, Archivos de
// Microsoft Office Excel 2013(*.xlsx ),*.xlsx" (several patterns in one
// pair are separated by ';'); the first pair is selected at the start.
//
// Test seam (rt::test): queued file names answer the next dialogs in order
// (an empty name is a cancel); every dialog is recorded. With no queued name
// in unattended mode (see messagebox.h) a dialog is a cancel and shows
// nothing. The colour dialog has the same kind of seam.

#include <QList>
#include <QString>
#include <QStringList>

namespace rt {

// Shows the dialog; 1 when a file was chosen (path: the full path; fileName:
// its bare name), 0 when cancelled (path and fileName unchanged), -1 when
// the dialog could not be shown.
int getFileOpenName(const QString& title, QString& path, QString& fileName,
                    const QString& extension = QString(), const QString& filter = QString());

// The filter text's pairs as Qt name filters ("description (patterns)").
QStringList fileDialogFilters(const QString& filter);

// The colour-choice dialog, starting at color (r + 256*g + 65536*b). 1 when
// a colour was chosen (then in color), 0 when cancelled (color unchanged).
int chooseColor(qint32& color);

namespace test {

struct ShownFileDialog {
    QString title;
    QString extension;
    QString filter;
    QString answer;        // the path returned, "" for a cancel
};
void queueFileName(const QString& path);
int queuedFileNames();
QList<ShownFileDialog> shownFileDialogs();
void clearShownFileDialogs();

struct ShownColorDialog {
    qint32 start = 0;
    qint32 answer = -1;    // -1 for a cancel
};
void queueColor(qint32 color);   // -1 queues a cancel
QList<ShownColorDialog> shownColorDialogs();
void clearShownColorDialogs();

} // namespace test
} // namespace rt
