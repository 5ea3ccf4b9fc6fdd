#include "editor/pages/ManualExport.h"

#include "editor/HelpPages.h"
#include "editor/pages/FileChooserCommands.h"
#include "ui/controls/HtmlPagePictures.h"
#include "ui/controls/TylHtmlTextEdit.h"

namespace ManualExport
{
namespace
{
    constexpr const char* versionText = "2.3.1";

    const char* const htmlHead = "<html>\n<head>\n<style>\n"
                                 "body { font-family: Verdana, Arial; background-color: #202020; color: #F0F0F0}\n"
                                 "a { color: yellow}\n"
                                 "</style>\n";

    const char* const pageEnd = "\n\n<hr>\n<p style='page-break-before: always'>&nbsp;</p>\n\n";
    const char* const htmlEnd = "\n\n</body>\n</html>\n";

    const char* const monthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    // Links between pages lead to the pages' anchors in the one file; the
    // home page too, which would otherwise point at a file that is not there.
    juce::String withLinksToAnchors (const juce::String& pageText)
    {
        return pageText.replace ("href=\"help_", "href=\"#help_")
                       .replace ("href=\"help.htm\"", "href=\"#help.htm\"");
    }
}

ChooserSettings chooserFor (int format, const juce::String& lastUserDirectory)
{
    const auto folder = FileChooserCommands::startFolder (lastUserDirectory, FileChooserCommands::FolderKind::documents);
    constexpr int savingFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting;

    if (format == html)
        return { "Select destination file", folder.getChildFile (htmlFileName), {}, savingFlags };

    return { "Export Manual in PNG format", folder.getChildFile (pngFileName), "*.png", savingFlags };
}

juce::String footerDate (juce::Time time)
{
    return juce::String (time.getDayOfMonth()) + " " + monthNames[juce::jlimit (0, 11, time.getMonth())] + " "
         + juce::String (time.getYear()) + " " + juce::String (time.getHours()) + ":"
         + juce::String (time.getMinutes()).paddedLeft ('0', 2) + ":" + juce::String (time.getSeconds()).paddedLeft ('0', 2);
}

juce::String buildHtml (const juce::StringArray& pages, juce::Time exportTime)
{
    juce::String text (htmlHead);

    for (const auto& page : pages)
        text << "<a name=\"" << page << "\"></a>\n\n" << withLinksToAnchors (HelpPages::loadPage (page)) << pageEnd;

    text << "Exported by MRV-II version " << versionText << " - Date: " << footerDate (exportTime) << htmlEnd;
    return HtmlPagePictures::inlineHtmlImages (text);
}

juce::MemoryBlock htmlFileBytes (const juce::String& html)
{
    juce::MemoryBlock bytes (html.toRawUTF8(), html.getNumBytesAsUTF8());
    bytes.append ("", 1);
    return bytes;
}

void showAllPages (TylHtmlTextEdit& view, const juce::StringArray& pages)
{
    view.clear (true);

    for (const auto& page : pages)
        view.setHtml (HelpPages::loadPage (page) + "<br><br>");
}
}
