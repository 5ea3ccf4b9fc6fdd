#include "parameters/EffectSubPresets.h"

#include "parameters/HostParameters.h"
#include "parameters/ParameterTable.h"
#include "parameters/StoredFiles.h"

#include <cmath>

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

        // The document of a sub-preset file when its root carries the file's
        // name (compared ignoring case); nullptr otherwise.
        std::unique_ptr<juce::XmlElement> parseOwnFile (const juce::File& file, const juce::String& fileName)
        {
            auto root = StoredFiles::parseXmlFile (file);

            if (root == nullptr || ! root->getTagName().equalsIgnoreCase (fileName))
                return {};

            return root;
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

        bool writeFile (const juce::XmlElement& root, const juce::File& file)
        {
            const auto text = root.toString();
            return StoredFiles::replaceWithData (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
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

    bool writeSubPreset (const juce::String& folder, const juce::String& fileName,
                         const juce::String& presetName, const ValueMap& values)
    {
        const auto file = fileIn (folder, fileName);

        if (file == juce::File())
            return false;

        auto root = StoredFiles::parseXmlFile (file);

        if (root == nullptr)
            root = std::make_unique<juce::XmlElement> (fileName);

        const bool ownFile = root->getTagName().equalsIgnoreCase (fileName);

        if (ownFile)
        {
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
        }

        // A file with a foreign root is written back as it was read.
        const bool written = writeFile (*root, file);
        return ownFile && written;
    }

    ValueMap readSubPreset (const juce::String& folder, const juce::String& fileName, const juce::String& presetName)
    {
        ValueMap values;
        const auto root = parseOwnFile (fileIn (folder, fileName), fileName);

        if (root == nullptr)
            return values;

        if (const auto* preset = findChildNamed (*root, presetName))
            for (const auto* element : preset->getChildIterator())
                values.emplace (element->getStringAttribute (nameAttribute), element->getStringAttribute (valueAttribute));

        return values;
    }

    bool deleteSubPreset (const juce::String& folder, const juce::String& fileName, const juce::String& presetName)
    {
        const auto file = fileIn (folder, fileName);
        const auto root = parseOwnFile (file, fileName);

        if (root == nullptr)
            return false;

        auto* preset = findChildNamed (*root, presetName);

        if (preset == nullptr)
            return false;

        root->removeChildElement (preset, true);
        return writeFile (*root, file);
    }

    juce::StringArray getSubPresetNames (const juce::String& folder, const juce::String& fileName)
    {
        juce::StringArray names;
        const auto root = parseOwnFile (fileIn (folder, fileName), fileName);

        if (root != nullptr)
            for (const auto* child : root->getChildIterator())
                if (child->getTagName() == presetTag)
                    names.add (child->getStringAttribute (nameAttribute));

        return names;
    }

    bool storeSubPreset (const juce::String& folder, int kind, const juce::String& presetName,
                         const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        if (presetName == resetPresetName || (kind != rotaryKind && kind != reverbKind))
            return false;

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

        return writeSubPreset (folder, getKindFileName (kind), presetName, values);
    }

    bool loadSubPreset (const juce::String& folder, int kind, const juce::String& presetName,
                        const juce::Array<juce::AudioProcessorParameter*>& parameters)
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

        const auto values = readSubPreset (folder, getKindFileName (kind), presetName);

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
