/*
 * Checks that a table built by several threads equals the one a plain loop writes, for row counts
 * around the share of one thread, and that an exception thrown while forming a row reaches the
 * caller.
 */
#include "NumberText.h"
#include "ParallelRows.h"

#include <QtTest>

#include <stdexcept>

// A long table built by several threads must be the bytes one thread writes.
class ParallelRowsTest : public QObject
{
    Q_OBJECT

    static void appendRow(std::string &text, int i)
    {
        // A row depends on its index alone, so it comes out the same whichever thread forms it.
        NumberText::appendNumber(text, 1e7 / (300.0 + i * 0.001));
        text += "    ";
        NumberText::appendNumber(text, i * 1.5e-3);
        text += '\n';
    }

private slots:
    void joinsPiecesInRowOrder_data()
    {
        QTest::addColumn<int>("rows");
        // The range then runs from 1 to 0, which must give an empty text.
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("below a thread's share") << ParallelRows::rowsPerThread - 1;
        QTest::newRow("two shares, uneven") << 2 * ParallelRows::rowsPerThread + 7;
        QTest::newRow("many shares") << 12293;
    }

    void joinsPiecesInRowOrder()
    {
        QFETCH(int, rows);
        std::string serial;
        for (int i = 1; i <= rows; ++i)
            appendRow(serial, i);
        for (const int threads : {1, 2, 3, 8}) {
            const std::string built = ParallelRows::build(1, rows, threads, 32, appendRow);
            QVERIFY2(built == serial, qPrintable(QString::number(threads)));
        }
    }

    void passesOnAnError()
    {
        const auto failing = [](std::string &text, int i) {
            // An exception that leaves a std::thread's function ends the program, so one thrown in
            // a worker has to be carried over to the caller.
            if (i == 11000)
                throw std::runtime_error("row 11000");
            text += 'x';
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ParallelRows::build(1, 12000, 3, 1, failing));
    }
};

QTEST_GUILESS_MAIN(ParallelRowsTest)
#include "test_parallel_rows.moc"
