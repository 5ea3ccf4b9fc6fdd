/*
 * Reads the script entries kept inside stored processor states, which are Base64 text decoded to
 * XML documents. noteOwnState adds to `own` the scripts this instance has restored or stored.
 * merge uses `own` to tell another instance's unsaved scripts apart from ones this instance
 * already knew, so states must be noted before merging. The other instance's scripts are added to
 * the held state while the state's bounds leave room, and those that do not fit are named in
 * `dropped`. The describe overloads and notKeptIn turn entries into readable names.
 */
#include "standalone/StoredStateScripts.h"

#include "parameters/StoredPropertiesFile.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <limits>

namespace TylStandalone
{
    namespace
    {
        // How much of a script never saved names it.
        constexpr int describedCharacters = 40;

        // Returns null on an empty string, on Base64 that does not decode, or on a block too large
        // for an int length; otherwise it returns whatever readStateDocument yields.
        std::unique_ptr<juce::XmlElement> documentOf (const juce::String& base64State)
        {
            juce::MemoryBlock block;

            if (base64State.isEmpty() || ! block.fromBase64Encoding (base64State) || block.getSize() > (size_t) std::numeric_limits<int>::max())
                return nullptr;

            return PluginProjectAudioProcessor::readStateDocument (block.getData(), (int) block.getSize());
        }

        std::vector<KeptScripts::Entry> scriptsOf (const juce::XmlElement& document)
        {
            // The problems are discarded here.
            juce::StringArray problems; // said when the state is restored
            return KeptScripts::read (document, problems);
        }

        bool holds (const std::vector<KeptScripts::Entry>& entries, const KeptScripts::Entry& entry)
        {
            return std::any_of (entries.begin(), entries.end(), [&entry] (const KeptScripts::Entry& e)
                                { return e.isSameScriptAs (entry); });
        }
    }

    // Only entries whose text was kept are recorded. Entries matched by isSameScriptAs are
    // skipped, so noting the same state again does not grow the list.
    void StoredStateScripts::noteOwnState (const juce::String& base64State)
    {
        if (const auto document = documentOf (base64State))
            for (auto& entry : scriptsOf (*document))
                if (entry.textKept && ! holds (own, entry))
                    own.push_back (std::move (entry));
    }

    // The held state comes back unchanged when the file's state is unreadable or identical to it,
    // when the file holds no unsaved scripts unknown to `own`, when the held state is unreadable,
    // or when nothing new fits.
    juce::String StoredStateScripts::merge (const juce::String& stateInFile, const juce::String& heldState, juce::StringArray& dropped) const
    {
        const auto fileDocument = documentOf (stateInFile);

        if (fileDocument == nullptr || stateInFile == heldState)
            return heldState;

        std::vector<KeptScripts::Entry> others;

        for (auto& entry : scriptsOf (*fileDocument))
            if (entry.textKept && ! holds (own, entry))
                others.push_back (std::move (entry));

        if (others.empty())
            return heldState;

        auto heldDocument = documentOf (heldState);

        if (heldDocument == nullptr)
            return heldState;

        const auto held = scriptsOf (*heldDocument);

        // Ours first, as they are; the others after them, while the state's
        // bounds (counted as the state is read back) leave room.
        KeptScripts::Bounds bounds;

        // The held entries are charged to the bounds first: a kept text costs its bytes and a
        // name-only entry costs a name. The added entries therefore get only what is left.
        for (const auto& entry : held)
        {
            if (entry.textKept)
                bounds.takeText (entry.textBytes);
            else
                bounds.takeName();
        }

        std::vector<KeptScripts::Entry> added;

        for (auto& entry : others)
        {
            if (holds (held, entry))
                continue;

            // An entry that does not fit is reported, and the loop goes on with the next one.
            if (! bounds.takeText (entry.textBytes))
            {
                dropped.add (describe (entry));
                continue;
            }

            entry.current = false; // the tab current in this instance stays so
            added.push_back (std::move (entry));
        }

        if (added.empty())
            return heldState;

        KeptScripts addedScripts;
        addedScripts.publish (std::move (added));
        const auto addedElement = addedScripts.createElement();

        auto* scripts = heldDocument->getChildByName (KeptScripts::elementTag);

        if (scripts == nullptr)
            scripts = heldDocument->createNewChildElement (KeptScripts::elementTag);

        // Passing false to removeChildElement detaches each child without deleting it, so
        // ownership moves to the held document's scripts element.
        while (auto* child = addedElement != nullptr ? addedElement->getFirstChildElement() : nullptr)
        {
            addedElement->removeChildElement (child, false);
            scripts->addChildElement (child);
        }

        juce::MemoryBlock merged;
        // The result is re-encoded in the same binary-plus-Base64 form that documentOf reads back.
        juce::AudioProcessor::copyXmlToBinary (*heldDocument, merged);
        return merged.toBase64Encoding();
    }

    juce::StringArray StoredStateScripts::describe (const juce::String& base64State)
    {
        juce::StringArray names;

        if (const auto document = documentOf (base64State))
            for (const auto& entry : scriptsOf (*document))
                names.add (describe (entry));

        return names;
    }

    // Returns an empty list when the file keeps the state key; otherwise it names the scripts in
    // the value that was not kept.
    juce::StringArray StoredStateScripts::notKeptIn (const StoredPropertiesFile& settings)
    {
        if (settings.isKeptInFile (stateKey))
            return {};

        return describe (settings.getValue (stateKey));
    }

    juce::String StoredStateScripts::describe (const KeptScripts::Entry& entry)
    {
        // A file-backed script is named by its file name without extension, in quotes, followed by
        // its full path in brackets.
        if (entry.file.isNotEmpty())
            return juce::File (entry.file).getFileNameWithoutExtension().quoted() + " (" + entry.file + ")";

        // Its first line of code: every new tab starts with the same
        // comments (the usage example).
        const auto lines = juce::StringArray::fromLines (entry.text);
        juce::String shown;

        // The first non-empty line is kept as a fallback, and the first line that is not a comment
        // replaces it. So "// usage", an empty line, then "play 1" gives "play 1", and a text of
        // only comments gives its first comment line.
        for (const auto& line : lines)
        {
            const auto trimmed = line.trim();

            if (trimmed.isNotEmpty() && shown.isEmpty())
                shown = trimmed;

            if (trimmed.isNotEmpty() && ! trimmed.startsWith ("//"))
            {
                shown = trimmed;
                break;
            }
        }

        // A longer line is cut to its first 40 characters, followed by "...".
        if (shown.length() > describedCharacters)
            shown = shown.substring (0, describedCharacters) + "...";

        // An empty or blank text is described as just "a new script".
        return "a new script" + (shown.isNotEmpty() ? " with " + shown.quoted() : juce::String());
    }
}
