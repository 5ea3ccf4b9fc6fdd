#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// The processor builds no window: hosts create and scan instances that never
// show one, so its sources reach neither the editor's nor the control set's
// headers, and the GUI module only through the headers of views, never their
// own. A view of a processor model lives under editor/ and is made there.
TEST (ProcessorLayering, ProcessorSourcesIncludeNothingFromTheEditorOrTheControls)
{
    const auto sourceRoot = juce::File (MRV_TEST_DATA_DIR).getParentDirectory().getSiblingFile ("Source");
    const auto processorFolder = sourceRoot.getChildFile ("processor");
    ASSERT_TRUE (processorFolder.isDirectory()) << processorFolder.getFullPathName();

    juce::StringArray found;
    int filesRead = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (processorFolder, true, "*.h;*.cpp"))
    {
        ++filesRead;
        juce::StringArray lines;
        lines.addLines (entry.getFile().loadFileAsString());

        for (int n = 0; n < lines.size(); ++n)
        {
            const auto line = lines[n].trim();
            if (! line.startsWith ("#include"))
                continue;

            const auto target = line.fromFirstOccurrenceOf ("#include", false, false).trim();
            if (target.startsWith ("\"editor/") || target.startsWith ("\"ui/") || target.contains ("juce_gui_"))
                found.add (entry.getFile().getRelativePathFrom (sourceRoot) + ":" + juce::String (n + 1) + ": " + line);
        }
    }

    EXPECT_GT (filesRead, 20);
    EXPECT_TRUE (found.isEmpty()) << found.joinIntoString ("\n");
}
