// Message boxes, the file-open dialog and the colour dialog: their test
// seams, and the real boxes' captions, default button and result numbers.
#include "runtime/ui/filedialog.h"
#include "runtime/ui/messagebox.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using rt::Buttons;
using rt::Icon;

namespace {
// Runs `act` on the modal widget that appears next (a real box or dialog).
template <class W>
void onNextModal(std::function<void(W*)> act)
{
    // Allocated on the heap because this function returns before the dialog exists. The caller
    // then opens the dialog, whose call blocks in an event loop of its own, and the timer fires
    // inside that loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Both captures are copies, since the parameter is gone by the time the timer fires. The
    // callbacks themselves refer to locals of the test, which stay alive while the dialog call
    // blocks.
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // With no modal widget yet, or one of another class, the cast gives null and the timer
        // tries again 10 ms later.
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            // Stopped before the callback runs, so the callback can't be called twice. The timer
            // is being used at this moment, so it is released with deleteLater and not deleted
            // directly.
            timer->stop();
            timer->deleteLater();
            // The callback has to close the dialog, or the call that opened it never returns and
            // the test hangs.
            act(w);
        }
    });
    timer->start();
}
} // namespace

// The dialogs run in two modes. Unattended, they take their answers from queues and show nothing.
// With unattended switched off, real Qt dialogs open and onNextModal operates them. The lists of
// shown dialogs let a test check what was asked.
class TestDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The settings, queues and records outlive a single test, so each one starts by resetting
    // them. This also brings back the unattended mode after a test that opened real dialogs.
    void init()
    {
        rt::test::setUnattended(true);
        rt::test::clearQueuedAnswers();
        rt::test::clearShownBoxes();
        rt::test::clearShownFileDialogs();
        rt::test::clearShownColorDialogs();
        // An observer set by a test refers to that test's local variables, so it must not be
        // called in a later one.
        rt::test::setMessageBoxObserver(nullptr);
    }

    // Fixes the platform the suite runs on: started with another platform plugin, the first check
    // fails.
    void offscreenIsUnattendedByItself()
    {
        // Nothing set: the offscreen platform never waits for a person.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(rt::test::unattended());
    }

    // Answers come out first in, first out, one per box. The second box is called with a title and
    // a text only, which shows the defaults: an OK button and no icon.
    void queuedAnswersAreUsedInOrderAndRecorded()
    {
        rt::test::queueAnswer(2);
        rt::test::queueAnswer(1);
        QCOMPARE(rt::messageBox("Atención", "¿Seguro?", Icon::Question, Buttons::YesNo, 2), 2);
        QCOMPARE(rt::messageBox("Sistema", "Grabación Ok"), 1);
        // Both answers have been used up. One left over would mean that a box did not ask the
        // queue.
        QCOMPARE(rt::test::queuedAnswers(), 0);
        const auto shown = rt::test::shownBoxes();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].title, QStringLiteral("Atención"));
        QCOMPARE(shown[0].text, QStringLiteral("¿Seguro?"));
        QCOMPARE(shown[0].icon, Icon::Question);
        QCOMPARE(shown[0].buttons, Buttons::YesNo);
        QCOMPARE(shown[0].defaultButton, 2);
        QCOMPARE(shown[0].answer, 2);
        QCOMPARE(shown[1].buttons, Buttons::OK);
        QCOMPARE(shown[1].icon, Icon::None);
        rt::test::clearShownBoxes();
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    // With nothing queued the default button answers. Buttons count from 1, and a default outside
    // the range of the box falls back to the first one.
    void unattendedTakesTheDefaultButton_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("expected");
        QTest::newRow("OK") << int(Buttons::OK) << 1 << 1;
        QTest::newRow("Yes/No, Yes default") << int(Buttons::YesNo) << 1 << 1;
        QTest::newRow("Yes/No, No default") << int(Buttons::YesNo) << 2 << 2;
        // An OK box has one button, so the default 2 is out of range and becomes 1.
        QTest::newRow("default beyond the buttons is the first") << int(Buttons::OK) << 2 << 1;
        QTest::newRow("default 0 is the first") << int(Buttons::YesNo) << 0 << 1;
    }
    void unattendedTakesTheDefaultButton()
    {
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(int, expected);
        QCOMPARE(rt::messageBox("t", "x", Icon::Question, Buttons(buttons), defaultButton), expected);
        // The record holds the corrected default and not the number that was passed in.
        QCOMPARE(rt::test::shownBoxes().constLast().defaultButton, expected);
    }

    // The observer is called for unattended boxes too, once for each and in the order they come.
    void observerSeesEachBoxAsItAppears()
    {
        QStringList seen;
        rt::test::setMessageBoxObserver([&](const rt::test::ShownBox& b) { seen << b.title + "|" + b.text; });
        rt::messageBox("Error", "Error al guardar item. ");
        rt::messageBox("Sistema", "Grabación Ok");
        QCOMPARE(seen, QStringList({"Error|Error al guardar item. ", "Sistema|Grabación Ok"}));
    }

    // In the press column an empty text means Enter, "Escape" means that key, and anything else is
    // the caption of the button to click.
    void realYesNoBoxHasSpanishCaptionsAndItsDefault_data()
    {
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("expected");
        QTest::newRow("Yes default, Enter") << 1 << "" << 1;
        QTest::newRow("No default, Enter") << 2 << "" << 2;
        QTest::newRow("click No") << 1 << "No" << 2;
        // The button clicked is not the default one, so the result 1 must come from the click.
        QTest::newRow("click Sí") << 2 << "Sí" << 1;
        // Escape answers 2 even though the default is the first button, so it does not simply take
        // the default.
        QTest::newRow("Escape is No") << 1 << "Escape" << 2;
    }
    void realYesNoBoxHasSpanishCaptionsAndItsDefault()
    {
        QFETCH(int, defaultButton);
        QFETCH(QString, press);
        QFETCH(int, expected);
        rt::test::setUnattended(false);
        QStringList captions;
        QString defaultCaption, title, text;
        // Runs while messageBox below is still waiting. It copies what it needs out of the box
        // first, because the key press or click ends the box.
        onNextModal<QMessageBox>([&](QMessageBox* mb) {
            for (QAbstractButton* b : mb->buttons()) captions << b->text();
            defaultCaption = mb->defaultButton() ? mb->defaultButton()->text() : QString();
            title = mb->windowTitle();
            text = mb->text();
            if (press.isEmpty()) QTest::keyClick(mb, Qt::Key_Return);
            else if (press == "Escape") QTest::keyClick(mb, Qt::Key_Escape);
            else
                for (QAbstractButton* b : mb->buttons())
                    if (b->text() == press) b->click();
        });
        const int r = rt::messageBox("Atención", "¿Continuar?", Icon::Question, Buttons::YesNo, defaultButton);
        QCOMPARE(r, expected);
        // The order of the buttons depends on the platform's style, so the captions are sorted
        // before they are compared.
        captions.sort();
        QCOMPARE(captions, QStringList({"No", "Sí"}));
        QCOMPARE(defaultCaption, defaultButton == 1 ? QStringLiteral("Sí") : QStringLiteral("No"));
        QCOMPARE(title, QStringLiteral("Atención"));
        QCOMPARE(text, QStringLiteral("¿Continuar?"));
        // Real boxes are recorded like the unattended ones, with the answer the user gave.
        QCOMPARE(rt::test::shownBoxes().constLast().answer, expected);
    }

    // With a single button, Escape counts as pressing it: the result is 1 and not some value for a
    // cancel.
    void realOkBoxSaysAceptar()
    {
        rt::test::setUnattended(false);
        QStringList captions;
        onNextModal<QMessageBox>([&](QMessageBox* mb) {
            for (QAbstractButton* b : mb->buttons()) captions << b->text();
            QTest::keyClick(mb, Qt::Key_Escape);
        });
        QCOMPARE(rt::messageBox("Sistema", "Grabación Ok"), 1);
        QCOMPARE(captions, QStringList({"Aceptar"}));
    }

    // --- file dialog ------------------------------------------------------

    void filterPairsBecomeNameFilters()
    {
        // The text is a list of pairs, description and pattern, separated by commas. The space
        // after the comma between two pairs is dropped, while the one inside "(*.xls )" is part of
        // the description and stays.
        const QString f = QStringLiteral("Archivos de Microsoft Office Excel 2003(*.xls ),*.xls, "
                                         "Archivos de Microsoft Office Excel 2013(*.xlsx ),*.xlsx");
        QCOMPARE(rt::fileDialogFilters(f),
                 QStringList({"Archivos de Microsoft Office Excel 2003(*.xls ) (*.xls)",
                              "Archivos de Microsoft Office Excel 2013(*.xlsx ) (*.xlsx)"}));
        // Several patterns for one description are separated by semicolons here and by spaces in
        // Qt's name filters.
        QCOMPARE(rt::fileDialogFilters(QStringLiteral("Hojas,*.xls;*.xlsx")), QStringList({"Hojas (*.xls *.xlsx)"}));
        QVERIFY(rt::fileDialogFilters(QString()).isEmpty());
    }

    void queuedFileNameIsChosen()
    {
        rt::test::queueFileName(QStringLiteral("/tmp/listas/precios enero.xlsx"));
        // Both start with a text of their own, so the checks prove that they were overwritten:
        // path gets the full name and name just the part after the last slash.
        QString path = "old", name = "old";
        QCOMPARE(rt::getFileOpenName("Abrir Archivo", path, name, "XLS", "Hojas,*.xls"), 1);
        QCOMPARE(path, QStringLiteral("/tmp/listas/precios enero.xlsx"));
        QCOMPARE(name, QStringLiteral("precios enero.xlsx"));
        const auto shown = rt::test::shownFileDialogs();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("Abrir Archivo"));
        QCOMPARE(shown[0].extension, QStringLiteral("XLS"));
        QCOMPARE(shown[0].filter, QStringLiteral("Hojas,*.xls"));
    }

    // The first call uses up the queued empty name and the second finds an empty queue. Both
    // return 0, leave the caller's variables as they were, and are still recorded.
    void emptyQueuedNameOrNothingQueuedIsACancel()
    {
        QString path = "keep", name = "keep";
        rt::test::queueFileName(QString());
        QCOMPARE(rt::getFileOpenName("Abrir Archivo", path, name, "XLS", QString()), 0);
        QCOMPARE(rt::getFileOpenName("Abrir Archivo", path, name, "XLS", QString()), 0);
        QCOMPARE(path, QStringLiteral("keep"));
        QCOMPARE(name, QStringLiteral("keep"));
        QCOMPARE(rt::test::shownFileDialogs().size(), 2);
    }

    void realFileDialogGetsTitleFiltersAndExtension()
    {
        rt::test::setUnattended(false);
        QString title, suffix;
        QStringList filters;
        onNextModal<QFileDialog>([&](QFileDialog* d) {
            title = d->windowTitle();
            filters = d->nameFilters();
            suffix = d->defaultSuffix();
            // Closes the dialog without a choice, which makes getFileOpenName return 0.
            d->reject();
        });
        QString path, name;
        QCOMPARE(rt::getFileOpenName("Abrir Archivo", path, name, "XLSX", "A,*.xlsx, B,*.xls"), 0);
        QCOMPARE(title, QStringLiteral("Abrir Archivo"));
        QCOMPARE(filters, QStringList({"A (*.xlsx)", "B (*.xls)"}));
        // The extension is passed in capitals and reaches the dialog in small letters.
        QCOMPARE(suffix, QStringLiteral("xlsx"));
    }

    // --- colour dialog ----------------------------------------------------

    void colourDialogSeam()
    {
        // The variable serves both ways: its value is the colour the dialog starts with, and a
        // choice replaces it.
        qint32 color = 255;
        rt::test::queueColor(16711680);
        QCOMPARE(rt::chooseColor(color), 1);
        QCOMPARE(color, 16711680);
        // A queued -1 stands for a cancel. The result is 0 and the colour keeps the value chosen
        // before.
        rt::test::queueColor(-1);
        QCOMPARE(rt::chooseColor(color), 0);
        QCOMPARE(color, 16711680);
        QCOMPARE(rt::chooseColor(color), 0);   // nothing queued: a cancel
        const auto shown = rt::test::shownColorDialogs();
        QCOMPARE(shown.size(), 3);
        // The start value was recorded before the choice replaced it, so it is still 255 here.
        QCOMPARE(shown[0].start, 255);
        QCOMPARE(shown[0].answer, 16711680);
        QCOMPARE(shown[1].answer, -1);
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_ui_dialogs.moc"
