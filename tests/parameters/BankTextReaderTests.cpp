/*
 * Checks that a bank file holding only its root element is left to the general reading path. The
 * normalised reader declines it, and ProgramBank reports that it holds no program, sets it aside
 * as .unreadable with its exact text and still offers programs.
 */
#include "parameters/BankTextReader.h"
#include "parameters/BankTextWriter.h"
#include "parameters/ProgramBank.h"

#include "support/ScratchFolder.h"
#include "support/TestParameterList.h"

#include <gtest/gtest.h>

// A bank file that holds its root element and no program is reported as
// what it is, whichever reader it meets first.
TEST (BankTextReader, ABankWithoutAProgramIsReportedAsWhatItIs)
{
    const auto written = BankTextWriter::write ("MRVII", {});
    EXPECT_FALSE (BankTextReader::readNormalised (written, "MRVII").has_value()) << "left to the general reader";

    TestParameterList parameters;

    // Three spellings of an empty bank: the writer's own output, a self-closing root, and a root
    // holding only CR LF whitespace.
    for (const auto& text : { written.toString(), juce::String ("<MRVII/>"), juce::String ("<MRVII>\r\n</MRVII>\r\n") })
    {
        SCOPED_TRACE (text);
        ScratchFolder scratch;
        const auto bankFile = scratch.getFolder().getChildFile ("MRVII.programs");
        ASSERT_TRUE (bankFile.replaceWithText (text));

        ProgramBank bank (scratch.getPath(), "MRV-II", parameters.list);
        const auto lines = bank.fileReports.getLines();
        ASSERT_FALSE (lines.isEmpty());
        EXPECT_TRUE (lines[0].startsWith ("MRVII.programs: holds no program; kept as MRVII.programs.unreadable")) << lines[0];
        EXPECT_FALSE (lines.joinIntoString ("\n").contains ("0 bytes"));
        EXPECT_EQ (scratch.getFolder().getChildFile ("MRVII.programs.unreadable").loadFileAsString(), text);
        EXPECT_GT (bank.getPrograms().size(), 0);
    }
}
