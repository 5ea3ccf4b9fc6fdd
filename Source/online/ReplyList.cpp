#include "online/ReplyList.h"

#include "parameters/ExpatParser.h"

#include <atomic>
#include <limits>
#include <string>

namespace
{
    std::atomic<ReplyList::ReadWatch> readWatch { nullptr };

    bool isXmlWhitespace (char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    // The parser's callbacks fill this. Everything it keeps grows by
    // appending only, so the whole read stays linear.
    struct ListBuilder
    {
        XML_Parser parser = nullptr;
        ReplyList list;
        juce::String problem;
        int depth = 0;

        bool keepingItem = false;
        std::string itemText;
        std::string run; // text since the last tag
        bool runHasContent = false;

        void refuse (const char* why)
        {
            if (problem.isEmpty())
                problem = why;

            XML_StopParser (parser, XML_FALSE);
        }

        void endRun()
        {
            if (keepingItem && runHasContent)
                itemText += run;

            run.clear();
            runHasContent = false;
        }

        static void startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& self = *static_cast<ListBuilder*> (userData);

            if (++self.depth > ReplyList::maximumDepth)
                return self.refuse ("elements nested too deeply");

            const int numAttributes = ExpatParser::countAttributes (attributes, ReplyList::maximumAttributes);

            if (numAttributes < 0)
                return self.refuse ("an element with too many attributes");

            self.endRun();

            if (self.depth == 1)
            {
                self.list.rootTag = juce::String::fromUTF8 (name);
                return;
            }

            if (self.depth > 2)
                return;

            self.keepingItem = (int) self.list.items.size() < ReplyList::maximumItems;
            self.itemText.clear();

            if (! self.keepingItem)
            {
                ++self.list.itemsLeftOut;
                return;
            }

            auto& item = self.list.items.emplace_back();
            item.tagName = juce::String::fromUTF8 (name);
            item.attributes.reserve ((size_t) numAttributes);

            for (int i = 0; i < numAttributes; ++i)
                item.attributes.emplace_back (juce::String::fromUTF8 (attributes[2 * i]), juce::String::fromUTF8 (attributes[2 * i + 1]));
        }

        static void endElement (void* userData, const XML_Char*)
        {
            auto& self = *static_cast<ListBuilder*> (userData);
            self.endRun();

            if (self.depth == 2 && self.keepingItem)
            {
                self.list.items.back().text = juce::String::fromUTF8 (self.itemText.data(), (int) self.itemText.size());
                self.itemText.clear();
                self.keepingItem = false;
            }

            --self.depth;
        }

        static void characterData (void* userData, const XML_Char* text, int length)
        {
            auto& self = *static_cast<ListBuilder*> (userData);

            // Text outside the items is no item's.
            if (! self.keepingItem)
                return;

            self.run.append (text, (size_t) length);

            for (int i = 0; i < length && ! self.runHasContent; ++i)
                self.runHasContent = ! isXmlWhitespace (text[i]);
        }
    };
}

bool ReplyList::Item::hasTagName (const char* name) const
{
    return tagName.equalsIgnoreCase (name);
}

juce::String ReplyList::Item::getAttribute (const char* name) const
{
    for (const auto& [attributeName, value] : attributes)
        if (attributeName == name)
            return value;

    return {};
}

void ReplyList::watchReads (ReadWatch watch) noexcept
{
    readWatch.store (watch);
}

std::optional<ReplyList> ReplyList::read (const juce::String& text, juce::String* problem)
{
    if (auto watch = readWatch.load())
        watch();

    const auto refuse = [problem] (const juce::String& why) -> std::optional<ReplyList>
    {
        if (problem != nullptr)
            *problem = why;

        return std::nullopt;
    };

    const auto numBytes = text.getNumBytesAsUTF8();

    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return refuse ("too large");

    const auto parser = ExpatParser::create();

    if (parser == nullptr)
        return refuse ("no memory to read it");

    ListBuilder builder;
    builder.parser = parser.get();
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), ListBuilder::startElement, ListBuilder::endElement);
    XML_SetCharacterDataHandler (parser.get(), ListBuilder::characterData);
    ExpatParser::refuseDocumentTypes<ListBuilder> (parser.get());

    // Whole, in one call: the parser reads every token once.
    if (XML_Parse (parser.get(), text.toRawUTF8(), (int) numBytes, XML_TRUE) != XML_STATUS_OK)
    {
        if (builder.problem.isNotEmpty())
            return refuse (builder.problem);

        return refuse ("not well-formed XML (" + juce::String (XML_ErrorString (XML_GetErrorCode (parser.get())))
                       + " at line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get()))
                       + ", column " + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser.get())) + ")");
    }

    return std::move (builder.list);
}
