/*
 * Runs the program with arguments it has to refuse and checks three things: exit status 2, the
 * wording of the message, and that the directory holds no new file. A table drives the single bad
 * options through refused, starting from the complete argument lists of panels and fit. The
 * remaining tests prepare their own input files, because there the refusal depends on a file's
 * content or on an output path that meets an input.
 */
#include "CraftedSif.h"
#include "SimProcess.h"

#include <QTemporaryDir>
#include <QTest>

// Bad values on the command line: each is refused with exit status 2 and a
// message naming the option and the value, before anything is written.
namespace {

// The table's --wavenumber 0 row relies on the 300 to 400 range and the 0.02 nm square width that
// come with rangeArguments; other values there would change its message.
QStringList panels()
{
    return rangeArguments(examplePath("argon-I.csv")) + QStringList{"--temperature", "3000"};
}

// The shipped synthetic spectrum fitted with the shipped line list.
QStringList fit()
{
    // Complete apart from the option under test, so a row's bad value is the one reason for
    // refusal. The measured file stands last, after --fit, and one row appends to the list to put
    // a stray value behind --robust.
    return {"--input",        examplePath("argon-I.csv"), "--run-name",    "r",  "--lorentzian", "0.01",
            "--gaussian",     "0.1",                      "--square",      "0",  "--scale-factor", "1",
            "--doppler-mass", "40",                       "--temperature", "5000", "--fit",
            examplePath("argon-I-measured.csv")};
}

} // namespace

// Each test makes its own temporary directory, so the tests do not depend on their order.
class CommandLineRefusalsTest : public QObject
{
    Q_OBJECT

private slots:
    // The messages are matched as parts of the error text. Some rows give the full sentence to fix
    // its wording; others give just the piece that names the option or the value.
    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        // 1e307 and 1e308 are valid doubles, so it is the upper bound that has to refuse them. Qt
        // also reads "inf" and "nan" as numbers, and nan compares false with both bounds, so a
        // test for "too small or too large" alone would let it through. In the --wavenumber 0 row,
        // 300 and 400 per nm mean 1/300 - 1/400 = 0.000833 nm, less than the square width of 0.02
        // nm.
        const struct
        {
            const char *name;
            // Rows for --boltzmann, --make-response and --import-nist spell out their arguments,
            // because fit and panels start another kind of run. Their lamp.csv, radiance.csv and
            // export.tsv do not exist in the empty directory, so the expected message appears only
            // if the value is checked before the files are read.
            QStringList arguments;
            // Empty values have two wordings: number options quote the value as '', while options
            // that take a name or a choice speak of an empty text.
            QString message;
        } cases[] = {
            {"pixel width text", with(panels(), {"--pixel-width", "abc"}),
             "--pixel-width needs a width in nm above 0 and at most 1000000, not 'abc'."},
            {"pixel width zero", with(panels(), {"--pixel-width", "0"}), "--pixel-width needs a width in nm above 0"},
            {"pixel width negative", with(panels(), {"--pixel-width", "-1"}), "not '-1'."},
            {"lorentzian text", with(panels(), {"--lorentzian", "abc"}),
             "--lorentzian needs a width in nm of 0 or more, not 'abc'."},
            {"square text", with(panels(), {"--square", "abc"}), "--square needs a width in nm of 0 or more, not 'abc'."},
            {"square negative", with(panels(), {"--square", "-1"}), "--square needs a width in nm of 0 or more, not '-1'."},
            {"scale factor text", with(panels(), {"--scale-factor", "abc"}),
             "--scale-factor needs a broadening factor from 0 to 1000000, not 'abc'."},
            {"scale factor far too large", with(panels(), {"--scale-factor", "1e307"}), "--scale-factor needs"},
            {"exact model, scale factor far too large", with(panels(), {"--model", "exact", "--scale-factor", "1e100"}),
             "--scale-factor needs a broadening factor from 0 to 1000000, not '1e100'."},
            {"end beyond any spectrum", with(panels(), {"--end", "1e308"}),
             "--end needs a wavelength in nm above 0 and at most 1000000, not '1e308'."},
            {"begin text", with(panels(), {"--begin", "abc"}), "--begin needs a wavelength in nm above 0"},
            {"end infinite", with(panels(), {"--end", "inf"}), "not 'inf'."},
            {"doppler mass nan", with(panels(), {"--doppler-mass", "nan"}), "--doppler-mass needs a mass in amu"},
            {"wavenumber flag two", with(panels(), {"--wavenumber", "2"}), "--wavenumber needs the flag 1"},
            {"wavenumbers narrower than the square", with(panels(), {"--wavenumber", "0"}),
             "--wavenumber 0 reads --begin and --end as wavenumbers in 1/nm: 300 to 400 /nm spans 0.000833 nm, "
             "narrower than --square 0.02 nm."},
            {"shifts panel five", with(panels(), {"--shifts", "5"}), "--shifts needs a panel number from 1 to 4, not '5'."},
            {"saturation empty", with(fit(), {"--saturation", ""}), "--saturation needs a level in counts above 0, not ''."},
            {"response empty", with(fit(), {"--response", ""}), "--response needs a value, not an empty text."},
            {"weights empty", with(fit(), {"--weights", ""}), "--weights needs a value, not an empty text."},
            {"gain empty", with(fit(), {"--weights", "poisson", "--gain", ""}), "--gain needs a gain in counts per photoelectron above 0, not ''."},
            {"integration empty", with(fit(), {"--integration", ""}), "--integration needs a value, not an empty text."},
            {"default line uncertainty bare percent",
             with(fit(), {"--line-data-uncertainty", "3", "--default-line-uncertainty", "%"}),
             "--default-line-uncertainty needs a relative uncertainty (0.1 or 10%) from 0 to 10, not '%'."},
            {"line-data count not whole", with(fit(), {"--line-data-uncertainty", "3.5"}),
             "--line-data-uncertainty needs a count of refits from 2 to 1000000, not '3.5'."},
            {"value after a flag", fit() << "--robust" << "3.5",
             "'3.5' follows --robust, which takes no value here; it is not a measured file."},
            {"a key twice in a species",
             with(fit(), {"--species", examplePath("hydrogen-I.csv") + ",temperature=6000,temperature=9000"}),
             "--species " + examplePath("hydrogen-I.csv") + ": temperature is given twice."},
            {"a parameter twice in --vary", with(fit(), {"--vary", "temperature,scale,temperature"}),
             "The fit parameter \"temperature\" is listed twice in the parameters to vary"},
            {"vibrational temperature of an atomic list", with(fit(), {"--vibrational-temperature", "3000"}),
             "--input " + examplePath("argon-I.csv") + ": --vibrational-temperature needs a molecular line list"},
            {"rotational temperature of an atomic species",
             with(fit(), {"--species", examplePath("hydrogen-I.csv") + ",name=h,rotational-temperature=900"}),
             "(species \"h\"): rotational-temperature needs a molecular line list"},
            {"vibrational temperature tied to no temperature", with(fit(), {"--vibrational-temperature", "@gas"}),
             "--vibrational-temperature: vibrational-temperature is tied to 'gas', which is no temperature of the species"},
            {"free vibrational populations without a molecule", with(fit(), {"--vibrational-populations", "free"}),
             "--vibrational-populations free needs a molecular species"},
            {"column text", with(fit(), {"--column", "two"}), "--column needs a column number of 2 or more, not 'two'."},
            {"seed negative", with(fit(), {"--line-data-uncertainty", "3", "--seed", "-1"}), "--seed needs a seed from 0"},
            {"bin rows zero", with(fit(), {"--bin-rows", "0"}), "--bin-rows needs a number of rows from 1"},
            {"peak threshold text", {"--input", examplePath("argon-I.csv"), "--run-name", "b", "--lorentzian", "0.01",
                                     "--gaussian", "0.1", "--square", "0", "--scale-factor", "1", "--boltzmann",
                                     examplePath("argon-I-measured.csv"), "--peak-threshold", "five"},
             "--peak-threshold needs a number of standard deviations above 0"},
            {"extra list is the input list", {"--input", examplePath("argon-I.csv"), "--run-name", "b", "--lorentzian",
                                              "0.01", "--gaussian", "0.1", "--square", "0", "--scale-factor", "1",
                                              "--boltzmann", examplePath("argon-I-measured.csv"), "--extra-list",
                                              examplePath("argon-I.csv")},
             "--extra-list " + examplePath("argon-I.csv") + " is the --input list itself"},
            {"response smoothing text", {"--make-response", "lamp.csv", "--lamp-radiance", "radiance.csv", "--output",
                                         "r.csv", "--response-smoothing", "wide"},
             "--response-smoothing needs a width in nm from 0 to 1000000, not 'wide'."},
            {"response smoothing negative", {"--make-response", "lamp.csv", "--lamp-radiance", "radiance.csv",
                                             "--output", "r.csv", "--response-smoothing", "-1"},
             "--response-smoothing needs a width in nm from 0 to 1000000, not '-1'."},
            {"response smoothing without a lamp", with(fit(), {"--response-smoothing", "2"}),
             "--response-smoothing is only used with --make-response."},
            {"nist wavelength text", {"--import-nist", "export.tsv", "--output", "x.csv", "--min-nm", "blue"},
             "--min-nm needs a wavelength in nm from 0 to 1000000, not 'blue'."},
        };
        for (const auto &one : cases)
            QTest::newRow(one.name) << one.arguments << one.message;
    }

    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // A new directory for each row: whatever is found in it afterwards was written by this
        // run.
        QTemporaryDir dir;
        const SimRun run = runSim(arguments, dir.path());
        QVERIFY(run.finished);
        // Checked before the exit status, so a failure prints what the program said and not just a
        // wrong number.
        QVERIFY2(run.errText.contains(message), qPrintable(run.errText));
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(filesIn(dir.path()).keys(), QStringList());
    }

    // A configuration file's fields are numbers as the options are; the
    // message says where the value came from.
    void configValuesChecked()
    {
        QTemporaryDir dir;
        writeTextFile(dir.filePath("bad.spec"), "1\n0.01\n0.02\n300\n400\n-0.02\n0.02\n");
        const SimRun run = runSim({"--config", dir.filePath("bad.spec"), "--input", examplePath("argon-I.csv"),
                                   "--run-name", "r", "--scale-factor", "1", "--temperature", "3000"},
                                  dir.path());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errText.contains("Line 6 of " + dir.filePath("bad.spec")
                                      + ": --pixel-width needs a width in nm above 0 and at most 1000000, not '-0.02'."),
                 qPrintable(run.errText));
        // The configuration file itself is the one file allowed to remain.
        QCOMPARE(filesIn(dir.path()).keys(), QStringList{"bad.spec"});
    }

    // Writing over what a run reads would lose the input.
    void outputsOverInputsRefused()
    {
        QTemporaryDir dir;
        // The files are well formed, so a refusal can come from the clash of paths and not from
        // their contents.
        writeTextFile(dir.filePath("lamp.csv"), "400,10\n500,20\n600,30\n");
        writeTextFile(dir.filePath("radiance.csv"), "400,1\n500,2\n600,3\n");
        writeTextFile(dir.filePath("k.csv"), "400,1\n500,2\n600,3\n");
        writeTextFile(dir.filePath("r_raw.csv"), "400,10\n500,20\n600,30\n");
        // Holds names and contents, so the comparison after each run catches a file that was
        // overwritten as well as one that was added.
        const QMap<QString, QByteArray> before = filesIn(dir.path());
        const struct
        {
            // The first and third cases reach the input by another spelling, ./k.csv and
            // ../<directory>/radiance.csv, so comparing the path texts would miss them. In the
            // last case --output r.csv is harmless in itself, but the plain ratio is written
            // beside it as r_raw.csv, which is the lamp file being read.
            QStringList arguments;
            const char *message;
        } cases[] = {
            {{"--convert", "k.csv", "--output", "./k.csv"}, "--output ./k.csv is the file --convert reads"},
            {{"--make-response", "lamp.csv", "--lamp-radiance", "radiance.csv", "--output", "lamp.csv"},
             "--output lamp.csv is a file --make-response reads"},
            {{"--make-response", "lamp.csv", "--lamp-radiance", "radiance.csv", "--output", "../" + QFileInfo(dir.path()).fileName() + "/radiance.csv"},
             "is a file --make-response reads"},
            {{"--make-response", "r_raw.csv", "--lamp-radiance", "radiance.csv", "--output", "r.csv"},
             "The plain ratio r_raw.csv beside --output r.csv is a file --make-response reads"},
        };
        for (const auto &one : cases) {
            const SimRun run = runSim(one.arguments, dir.path());
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.errText.contains(QString::fromUtf8(one.message)), qPrintable(run.errText));
            // The cases share one directory, which works because each refusal must leave it as it
            // was for the next.
            QCOMPARE(filesIn(dir.path()), before);
        }
    }

    // Negative lamp counts would make a negative response.
    void negativeLampCountsRefused()
    {
        QTemporaryDir inputs;
        // The negative count stands at 450 nm, between two points of the radiance table, so a
        // check limited to the wavelengths both files share would not see it.
        writeTextFile(inputs.filePath("lamp.csv"), "400,10\n450,-3\n500,20\n600,30\n");
        writeTextFile(inputs.filePath("radiance.csv"), "400,1\n500,2\n600,3\n");
        // Separate from the inputs, so the directory has to be entirely empty after the refusal.
        QTemporaryDir dir;
        const SimRun run = runSim({"--make-response", inputs.filePath("lamp.csv"), "--lamp-radiance",
                                   inputs.filePath("radiance.csv"), "--output", "response.csv"},
                                  dir.path());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errText.contains("The lamp's spectrum lamp.csv holds -3 counts at 450 nm"), qPrintable(run.errText));
        QCOMPARE(filesIn(dir.path()).keys(), QStringList());
    }

    // Counts that multiply past 64 bits to the stated total: refused by
    // name, not a crash or an allocation failure.
    void craftedCameraFileRefused()
    {
        // A product that passes 64 bits wraps around: 2^32 times 2^32 gives 0. Comparing the
        // wrapped product with the stated total would accept such counts.
        const QByteArray crafted =
            craftedKineticSif(QStringLiteral(GLIMMERLINE_SOURCE_DIR "/../shared/data/camera-files/Andor_kinetic.sif"));
        if (crafted.isEmpty())
            QSKIP("the shared camera files are not here");
        QTemporaryDir dir;
        writeTextFile(dir.filePath("k.sif"), crafted);
        const SimRun run = runSim({"--convert", "k.sif", "--output", "k.csv"}, dir.path());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 2);
        // startsWith demands that the refusal is the first thing printed, with the file named as
        // it was typed.
        QVERIFY2(run.errText.startsWith("k.sif cannot be read: its image structure does not add up"), qPrintable(run.errText));
        QVERIFY(!QFile::exists(dir.filePath("k.csv")));
    }
};

QTEST_GUILESS_MAIN(CommandLineRefusalsTest)
#include "test_command_line_refusals.moc"
