#include "parameters/EffectSubPresets.h"

#include "parameters/HostParameters.h"
#include "parameters/NamedResources.h"
#include "parameters/ParameterTable.h"
#include "parameters/StoredFileLock.h"
#include "parameters/StoredFiles.h"

#include <cmath>
#include <cstring>

namespace EffectSubPresets
{
    namespace
    {
        constexpr const char* presetTag = "Preset";
        constexpr const char* parameterTag = "Parameter";
        constexpr const char* nameAttribute = "Name";
        constexpr const char* valueAttribute = "Value";

        juce::StringArray idsOfTableRowsStartingWith (const juce::String& prefix)
        {
            juce::StringArray ids;

            for (const auto& row : parameterDefinitions)
                if (row.parameterID.startsWith (prefix))
                    ids.add (row.parameterID);

            return ids;
        }

        juce::File fileIn (const juce::String& folder, const juce::String& fileName)
        {
            if (! juce::File::isAbsolutePath (folder) || fileName.isEmpty())
                return {};

            return juce::File (folder).getChildFile (fileName);
        }

        bool isOwnDocument (const juce::XmlElement& root, const juce::String& fileName)
        {
            return root.getTagName().equalsIgnoreCase (fileName);
        }

        // The kind's presets as the instrument ships them; nullptr for a file
        // of no kind.
        std::unique_ptr<juce::XmlElement> factoryPresets (const juce::String& fileName)
        {
            int size = 0;
            const auto* resource = getNamedResourceForFile (fileName, size);

            if (resource == nullptr || size <= 0)
                return {};

            return StoredFiles::parseXmlData (resource, ::strnlen (resource, (size_t) size));
        }

        void report (StoredFileReports* reports, const juce::File& file, const juce::String& problem,
                     const juce::String& outcome)
        {
            if (reports != nullptr)
                reports->addOnce (file, problem, outcome);
        }

        // A sub-preset file as it is now.
        struct PresetFile
        {
            // The document as read; nullptr for no file, or one that stays.
            std::unique_ptr<juce::XmlElement> root;

            // False for a file that must stay as it is: it cannot be opened,
            // could not be kept aside, or another instance holds it.
            bool mayChange = true;

            // Why it must stay, as the end of a sentence for the user.
            juce::String whyNot;
        };

        // Reads the file through the guard. A damaged one is kept aside and
        // the factory presets take its place, under the file's lock, which a
        // change holds already (a lock may be taken again by its holder).
        PresetFile readPresetFile (const juce::File& file, const juce::String& fileName, StoredFileReports* reports)
        {
            PresetFile result;

            const auto isPresetFile = [&result] (const juce::MemoryBlock& bytes, juce::String& problem)
            {
                result.root = StoredFiles::parseXmlData (bytes.getData(), bytes.getSize(), &problem);
                return result.root != nullptr;
            };

            // Kept by copy: the file keeps its mode when the factory presets
            // take its place.
            const auto read = StoredFiles::readOrSetAside (file, maximumFileBytes, isPresetFile, StoredFiles::Keep::byCopying);

            switch (read.status)
            {
                case StoredFiles::CheckedRead::missing:
                case StoredFiles::CheckedRead::usable:
                    return result;

                case StoredFiles::CheckedRead::cannotOpen:
                    // The user's presets may well be in it: never written over.
                    report (reports, file, read.problem, "left as it is and not written over");
                    result.mayChange = false;
                    result.whyNot = "its file " + file.getFileName() + " cannot be read (" + read.problem + ")";
                    return result;

                case StoredFiles::CheckedRead::notKeptAside:
                    report (reports, file, read.problem, StoredFileReports::leftInPlace (read.whyLeft) + " and not written over");
                    result.mayChange = false;
                    result.whyNot = "its file " + file.getFileName() + " is damaged (" + read.problem + ") and could not be kept aside";
                    return result;

                case StoredFiles::CheckedRead::lockNotHad:
                    report (reports, file, read.problem, "left as it is for now, as " + read.whyLeft);
                    result.mayChange = false;
                    result.whyNot = read.whyLeft;
                    return result;

                case StoredFiles::CheckedRead::empty:
                case StoredFiles::CheckedRead::setAside:
                    break;
            }

            // Still under the lock that read holds.
            result.root = factoryPresets (fileName);
            const bool factory = result.root != nullptr;

            if (! factory)
                result.root = std::make_unique<juce::XmlElement> (fileName);

            const auto kept = read.status == StoredFiles::CheckedRead::setAside ? StoredFileReports::keptAs (read.aside) + "; "
                                                                                : juce::String();

            if (! StoredFiles::replaceWithXml (file, *result.root))
            {
                report (reports, file, read.problem, kept + "it could not be replaced");
                result.root.reset();
                result.mayChange = false;
                result.whyNot = "its file " + file.getFileName() + " is damaged (" + read.problem + ") and could not be replaced";
                return result;
            }

            report (reports, file, read.problem,
                    kept + (factory ? "the factory presets take its place" : "an empty file takes its place"));
            return result;
        }

        // The document of a sub-preset file when its root carries the file's
        // name (compared ignoring case); nullptr otherwise.
        std::unique_ptr<juce::XmlElement> readOwnDocument (const juce::File& file, const juce::String& fileName,
                                                           StoredFileReports* reports)
        {
            auto read = readPresetFile (file, fileName, reports);

            if (read.root == nullptr || ! isOwnDocument (*read.root, fileName))
                return {};

            return std::move (read.root);
        }

        // A change: the file under its lock, as it is then. Null, with the
        // refusal reported, when it must stay as it is.
        struct LockedPresetFile
        {
            PresetFile content;
            bool worthTryingAgain = false; // another holder had the lock
        };

        LockedPresetFile readForChange (const StoredFileLock& lock, const juce::File& file, const juce::String& fileName,
                                        StoredFileReports* reports)
        {
            LockedPresetFile locked;

            if (! lock.isLocked())
            {
                // Each change lost is its own event.
                if (reports != nullptr)
                    reports->add (file, "not changed, as " + lock.describeFailure(), "the change was not made");

                locked.content.mayChange = false;
                locked.content.whyNot = lock.describeFailure();
                locked.worthTryingAgain = ! lock.lockFileIsUnusable();
                return locked;
            }

            // Writes of this file that a kill cut off, in any instance.
            StoredFiles::removeStaleTemporaryFiles (file);

            locked.content = readPresetFile (file, fileName, reports);

            if (locked.content.root != nullptr && ! isOwnDocument (*locked.content.root, fileName))
            {
                report (reports, file, "not a sub-preset file (its document is <" + locked.content.root->getTagName() + ">)",
                        "left as it is; nothing is stored in it");
                locked.content.mayChange = false;
                locked.content.whyNot = "its file " + file.getFileName() + " is not a sub-preset file (its document is <"
                                        + locked.content.root->getTagName() + ">)";
            }

            return locked;
        }

        // A change of the file: made under its lock, again when the lock
        // turned out lost (its lock file removed meanwhile by another
        // program); change (PresetFile&) makes it in the document, and says
        // in words for the user when there is nothing to change. What
        // became of it, in a sentence for the user: refused is the start
        // ("The preset <X> was not stored").
        template <typename Change>
        juce::Result changePresetFile (const juce::File& file, const juce::String& fileName, const juce::String& refused,
                                       StoredFileReports* reports, Change&& change)
        {
            // A folder in its place: no file to change, and no lock beside it.
            if (file.isDirectory())
                return juce::Result::fail (refused + ": " + file.getFileName() + " is a folder, not a file.");

            const auto changeOnce = [&] (const StoredFileLock& lock)
            {
                auto locked = readForChange (lock, file, fileName, reports);

                if (! locked.content.mayChange)
                    return juce::Result::fail (refused + ": " + locked.content.whyNot + "."
                                               + (locked.worthTryingAgain ? " Try again in a moment." : ""));

                if (const auto nothingToChange = change (locked.content); nothingToChange.isNotEmpty())
                    return juce::Result::fail (refused + ": " + nothingToChange + ".");

                if (StoredFiles::replaceWithXml (file, *locked.content.root))
                    return juce::Result::ok();

                // Taken anew at once (runUnderLock): reported only when that
                // ran out of time.
                if (lock.wasLost())
                    return juce::Result::fail (refused + ": " + lock.describeFailure() + ". Try again in a moment.");

                if (reports != nullptr)
                    reports->add (file, "could not be written", "left as it is; the change was not made");

                return juce::Result::fail (refused + ": its file " + file.getFileName()
                                           + " could not be written (the disk may be full, or the folder read-only).");
            };

            return StoredFileLock::runUnderLock (file, StoredFiles::smallFileLockMilliseconds, changeOnce);
        }

        // The first child, whatever its tag, whose Name is exactly this name:
        // how presets are found in the root and parameters in a preset.
        juce::XmlElement* findChildNamed (const juce::XmlElement& parent, const juce::String& name)
        {
            for (auto* child : parent.getChildIterator())
                if (child->getStringAttribute (nameAttribute) == name)
                    return child;

            return nullptr;
        }

        juce::AudioProcessorParameter* parameterAt (const juce::Array<juce::AudioProcessorParameter*>& parameters, int index)
        {
            return juce::isPositiveAndBelow (index, parameters.size()) ? parameters.getUnchecked (index) : nullptr;
        }

        void setToTableDefault (const juce::Array<juce::AudioProcessorParameter*>& parameters, const juce::String& parameterID)
        {
            const auto index = findParameterIndex (parameterID);

            if (auto* parameter = parameterAt (parameters, index))
                setValueAsOneGesture (*parameter, normaliseParameterValue (parameterID, parameterDefinitions[index].defaultValue));
        }
    }

    const juce::StringArray& getKindParameterIDs (int kind)
    {
        static const juce::StringArray rotaryIDs = []
        {
            juce::StringArray ids { "btn_RotaryMemphis", "btn_RotaryFrontStop", "sld_AmpSelection" };
            ids.addArray (idsOfTableRowsStartingWith ("sld_Rotary"));
            return ids;
        }();

        static const juce::StringArray reverbIDs = idsOfTableRowsStartingWith ("sld_DigitalReverb");
        static const juce::StringArray none;

        switch (kind)
        {
            case rotaryKind: return rotaryIDs;
            case reverbKind: return reverbIDs;
            default: return none;
        }
    }

    juce::String getKindFileName (int kind)
    {
        switch (kind)
        {
            case rotaryKind: return rotaryFileName;
            case reverbKind: return reverbFileName;
            default: return {};
        }
    }

    juce::Result writeSubPreset (const juce::String& folder, const juce::String& fileName,
                                 const juce::String& presetName, const ValueMap& values, StoredFileReports* reports)
    {
        const auto file = fileIn (folder, fileName);
        const auto refused = "The preset <" + presetName + "> was not stored";

        if (file == juce::File())
            return juce::Result::fail (refused + ": there is no settings folder for it.");

        const auto addOrUpdate = [&] (PresetFile& content)
        {
            auto& root = content.root;

            if (root == nullptr)
                root = std::make_unique<juce::XmlElement> (fileName);

            auto* preset = findChildNamed (*root, presetName);

            if (preset == nullptr)
            {
                preset = root->createNewChildElement (presetTag);
                preset->setAttribute (nameAttribute, presetName);
            }

            for (const auto& [parameterID, text] : values)
            {
                auto* element = findChildNamed (*preset, parameterID);

                if (element == nullptr)
                {
                    element = preset->createNewChildElement (parameterTag);
                    element->setAttribute (nameAttribute, parameterID);
                }

                element->setAttribute (valueAttribute, text);
            }

            return juce::String();
        };

        return changePresetFile (file, fileName, refused, reports, addOrUpdate);
    }

    ValueMap readSubPreset (const juce::String& folder, const juce::String& fileName, const juce::String& presetName,
                            StoredFileReports* reports)
    {
        ValueMap values;
        const auto root = readOwnDocument (fileIn (folder, fileName), fileName, reports);

        if (root == nullptr)
            return values;

        if (const auto* preset = findChildNamed (*root, presetName))
            for (const auto* element : preset->getChildIterator())
                values.emplace (element->getStringAttribute (nameAttribute), element->getStringAttribute (valueAttribute));

        return values;
    }

    juce::Result deleteSubPreset (const juce::String& folder, const juce::String& fileName, const juce::String& presetName,
                                  StoredFileReports* reports)
    {
        const auto file = fileIn (folder, fileName);
        const auto refused = "The preset <" + presetName + "> was not deleted";

        if (file == juce::File())
            return juce::Result::fail (refused + ": there is no settings folder for it.");

        const auto remove = [&] (PresetFile& content)
        {
            auto* preset = content.root != nullptr ? findChildNamed (*content.root, presetName) : nullptr;

            if (preset == nullptr)
                return "it is not in " + file.getFileName() + " (any more)";

            content.root->removeChildElement (preset, true);
            return juce::String();
        };

        return changePresetFile (file, fileName, refused, reports, remove);
    }

    juce::StringArray getSubPresetNames (const juce::String& folder, const juce::String& fileName, StoredFileReports* reports)
    {
        juce::StringArray names;
        const auto root = readOwnDocument (fileIn (folder, fileName), fileName, reports);

        if (root != nullptr)
            for (const auto* child : root->getChildIterator())
                if (child->getTagName() == presetTag)
                    names.add (child->getStringAttribute (nameAttribute));

        return names;
    }

    juce::Result storeSubPreset (const juce::String& folder, int kind, const juce::String& presetName,
                                 const juce::Array<juce::AudioProcessorParameter*>& parameters, StoredFileReports* reports)
    {
        if (presetName == resetPresetName)
            return juce::Result::fail ("The preset <" + presetName + "> was not stored: the name is reserved for the defaults.");

        if (kind != rotaryKind && kind != reverbKind)
            return juce::Result::fail ("The preset <" + presetName + "> was not stored: there is no such kind of preset.");

        ValueMap values;

        for (const auto& parameterID : getKindParameterIDs (kind))
        {
            const auto* parameter = parameterAt (parameters, findParameterIndex (parameterID));

            if (parameter == nullptr)
                continue;

            // Rotary values in general notation ("0.504", "1"); reverb values
            // as the parameter shows them, three decimals ("0.346").
            values[parameterID] = kind == rotaryKind ? juce::String ((double) parameter->getValue())
                                                     : parameter->getCurrentValueAsText();
        }

        return writeSubPreset (folder, getKindFileName (kind), presetName, values, reports);
    }

    bool loadSubPreset (const juce::String& folder, int kind, const juce::String& presetName,
                        const juce::Array<juce::AudioProcessorParameter*>& parameters, StoredFileReports* reports)
    {
        if (kind != rotaryKind && kind != reverbKind)
            return false;

        if (presetName == resetPresetName)
        {
            if (kind == rotaryKind)
                resetRotaryParameters (parameters);
            else
                for (const auto& parameterID : getKindParameterIDs (reverbKind))
                    setToTableDefault (parameters, parameterID);

            return true;
        }

        const auto values = readSubPreset (folder, getKindFileName (kind), presetName, reports);

        // Any table parameter the preset names is set, even outside the kind.
        for (const auto& [parameterID, text] : values)
        {
            auto* parameter = parameterAt (parameters, findParameterIndex (parameterID));

            if (parameter == nullptr)
                continue;

            // The file is outside input: a value that is not finite is
            // dropped, anything else is held to the normalised range.
            const auto value = text.getDoubleValue();

            if (! std::isfinite (value))
                continue;

            setValueAsOneGesture (*parameter, (float) juce::jlimit (0.0, 1.0, value));
        }

        return ! values.empty();
    }

    void resetRotaryParameters (const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        for (const auto& parameterID : getKindParameterIDs (rotaryKind))
            setToTableDefault (parameters, parameterID);
    }
}
