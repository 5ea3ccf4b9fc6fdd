/*
 * Finds picture bytes among the embedded resources or, failing that, in the source folder, and
 * rewrites a page's picture sources as base64 data URIs. inlineHtmlImages copies the page
 * unchanged between the matched sources. It hands each source to makeImageDataUri, which loads it
 * through loadResourceData.
 */
#include "ui/controls/HtmlPagePictures.h"

#include "parameters/NamedResources.h"
#include "platform/RegularFiles.h"

#include <regex>
#include <string>

namespace HtmlPagePictures
{
namespace
{
    constexpr juce::int64 largestSourceFileBytes = 32 * 1024 * 1024;
    const char* const sourceFolderBesideWorkingFolder = "../../Source/Resources/";
}

juce::MemoryBlock loadResourceData (const juce::String& name)
{
    const auto baseName = name.fromLastOccurrenceOf ("/", false, false);
    int size = 0;

    // Only the base name is looked up, so "images/logo.png" and "logo.png" find the same resource.
    if (const auto* data = getNamedResourceForFile (baseName, size); data != nullptr && size > 0)
        return juce::MemoryBlock (data, (size_t) size);

    // An empty name would otherwise name the source folder itself.
    if (name.isEmpty())
        return {};

    // Only a regular file, never waited on, and no more of it than the bound.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (sourceFolderBesideWorkingFolder + name);
    auto read = platform::readRegularFile (file, largestSourceFileBytes);
    return read.status == platform::RegularFileRead::read ? std::move (read.bytes) : juce::MemoryBlock();
}

juce::String makeImageDataUri (const juce::String& source)
{
    static const char* const pictureExtensions[] = { ".png", ".jpg", ".jpeg", ".webp", ".gif" };

    for (const auto* extension : pictureExtensions)
    {
        if (! source.endsWithIgnoreCase (extension))
            continue;

        const auto bytes = loadResourceData (source);

        // A picture that cannot be found keeps its source as written, so the page still names it.
        if (bytes.isEmpty())
            return source;

        // The MIME subtype is the extension as the source spells it, so "a.JPG" gives
        // "data:image/JPG;base64,...".
        return "data:image/" + source.fromLastOccurrenceOf (".", false, false) + ";base64,"
             + juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
    }

    return source;
}

juce::String inlineHtmlImages (const juce::String& html)
{
    // "." does not match a line end and ".+" is greedy: a line with several
    // pictures yields its last source only.
    static const std::regex pictureSource (R"re(<img.+src\s*=\s*"*([^"> ]+)"*)re", std::regex::ECMAScript);

    const std::string text (html.toRawUTF8());
    std::string result;
    result.reserve (text.size());
    std::string::size_type copiedUpTo = 0;

    for (std::sregex_iterator match (text.begin(), text.end(), pictureSource), end; match != end; ++match)
    {
        // position(1) is a byte offset into the UTF-8 text, which is why the page is converted to
        // std::string and back as UTF-8.
        const auto sourceStart = (std::string::size_type) match->position (1);
        const auto source = match->str (1);

        // For <img src="a.png">, the text up to a.png is copied, then the data URI, and copying
        // resumes after a.png at the closing quote.
        result.append (text, copiedUpTo, sourceStart - copiedUpTo);
        result.append (makeImageDataUri (juce::String::fromUTF8 (source.data(), (int) source.size())).toStdString());
        copiedUpTo = sourceStart + source.size();
    }

    result.append (text, copiedUpTo, std::string::npos);
    return juce::String::fromUTF8 (result.data(), (int) result.size());
}
}
