// Reading "connect.ini": case-blind section and key names, values exactly
// as written, defaults for whatever is missing.
#include "runtime/core/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Writes small ini files and reads single values back through rt::profileString(). Each row of
// reads_data() holds a file's content, a section, a key and the value expected; reads() passes
// "def" as the default, so a row that expects "def" expects the key not to be found. One object
// serves all slots, so the files share one temporary directory.
class TestProfile : public QObject {
    Q_OBJECT
private:
    // The directory and the files in it are removed when the test object is destroyed.
    QTemporaryDir dir_;
    QString write(const QByteArray& content)
    {
        // The counter outlives the call, so each content gets a path of its own (connect1.ini,
        // connect2.ini) and no row can read what an earlier one wrote.
        static int n = 0;
        const QString path = dir_.filePath(QStringLiteral("connect%1.ini").arg(++n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        // The QFile closes as it goes out of scope, which flushes the content to disk before the
        // caller reads the path.
        return path;
    }

private Q_SLOTS:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // The password holds a semicolon to show that one inside a value starts no comment; only
        // the row with a semicolon at the start of a line expects that.
        const QByteArray std = "[Publico]\ndbms=ODBC\nUserId=vendedor\nDBPass=a;b}c'd\nDatabase=molvek\ntipo=1\n";
        QTest::newRow("plain") << std << "Publico" << "dbms" << "ODBC";
        QTest::newRow("password kept as written") << std << "Publico" << "DBPass" << "a;b}c'd";
        QTest::newRow("key name case-blind") << std << "Publico" << "userid" << "vendedor";
        QTest::newRow("section name case-blind") << std << "PUBLICO" << "Database" << "molvek";
        // Blanks after the equals sign belong to the value; the next row shows that those around
        // the key name do not.
        QTest::newRow("value with blanks kept") << QByteArray("[Publico]\ntipo= 1 \n") << "Publico" << "tipo" << " 1 ";
        QTest::newRow("blanks around key name") << QByteArray("[Publico]\n  tipo  =2\n") << "Publico" << "tipo" << "2";
        QTest::newRow("quotes kept") << QByteArray("[Publico]\ndbms=\"ODBC\"\n") << "Publico" << "dbms" << "\"ODBC\"";
        QTest::newRow("list not split") << QByteArray("[Publico]\ndbms=a, b,c\n") << "Publico" << "dbms" << "a, b,c";
        QTest::newRow("second '=' is part of the value") << QByteArray("[Publico]\nDBPass=x=y\n") << "Publico" << "DBPass" << "x=y";
        QTest::newRow("CRLF line ends") << QByteArray("[Publico]\r\ntipo=1\r\ndbms=ODBC\r\n") << "Publico" << "tipo" << "1";
        // A key that is present with nothing after the equals sign gives an empty text, not the
        // default.
        QTest::newRow("empty value") << QByteArray("[Publico]\ntipo=\n") << "Publico" << "tipo" << "";
        QTest::newRow("missing key") << std << "Publico" << "clave" << "def";
        QTest::newRow("missing section") << std << "Privado" << "dbms" << "def";
        // The 9 stands under another section and must not leak into Publico.
        QTest::newRow("key of another section") << QByteArray("[Otro]\ntipo=9\n[Publico]\ndbms=x\n") << "Publico" << "tipo" << "def";
        QTest::newRow("duplicate key: first counts") << QByteArray("[Publico]\ntipo=1\ntipo=2\n") << "Publico" << "tipo" << "1";
        // Only the second section, spelled [publico], has dbms, so the search must not stop at the
        // first one. A later section of the same name still supplies keys the first lacks.
        QTest::newRow("duplicate section: first occurrence counts")
            << QByteArray("[Publico]\ntipo=1\n[publico]\ntipo=2\ndbms=B\n") << "Publico" << "dbms" << "B";
        QTest::newRow("comment line ignored") << QByteArray("[Publico]\n;tipo=1\ntipo=3\n") << "Publico" << "tipo" << "3";
        // The byte order mark stands before the opening bracket. If it were not skipped, the first
        // line would not be taken as a section and the result would be "def".
        QTest::newRow("UTF-8 text and BOM") << QByteArray("\xEF\xBB\xBF[Publico]\nUserId=Mu\xC3\xB1oz\n") << "Publico" << "UserId" << "Muñoz";
        // A key above the first section belongs to none, so asking for it in Publico gives the
        // default.
        QTest::newRow("key before any section") << QByteArray("tipo=1\n[Publico]\n") << "Publico" << "tipo" << "def";
        QTest::newRow("no newline at the end") << QByteArray("[Publico]\ntipo=1") << "Publico" << "tipo" << "1";
    }
    void reads()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(rt::profileString(write(content), section, key, QStringLiteral("def")), expected);
    }

    void missingFileReadsTheDefault()
    {
        // QCOMPARE takes a null and an empty QString as equal, so this checks for no text, not for
        // null.
        QCOMPARE(rt::profileString(dir_.filePath(QStringLiteral("none.ini")), QStringLiteral("Publico"),
                                   QStringLiteral("tipo"), QString()),
                 QString());
        QCOMPARE(rt::profileString(dir_.filePath(QStringLiteral("none.ini")), QStringLiteral("Publico"),
                                   QStringLiteral("tipo"), QStringLiteral("x")),
                 QStringLiteral("x"));
    }
};

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_inifile.moc"
