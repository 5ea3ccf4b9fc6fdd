#include "processor/PluginProcessor.h"

#include "parameters/ParameterTable.h"
#include "parameters/ProgramXml.h"

namespace
{
    // Switches, choices and any row whose range is not 0..1 move in whole steps
    // in their own units; everything else is a 0..1 control in steps of 0.001.
    std::unique_ptr<juce::AudioProcessorValueTreeState::Parameter> makeParameter (const ParameterDefinition& row)
    {
        using Parameter = juce::AudioProcessorValueTreeState::Parameter;
        using Attributes = juce::AudioProcessorValueTreeStateParameterAttributes;

        const auto& id = row.parameterID;
        const bool stepped = id.startsWithIgnoreCase ("cmb") || id.startsWithIgnoreCase ("btn") || row.maxValue > 1.0f;

        if (stepped)
            return std::make_unique<Parameter> (juce::ParameterID { id, 0 }, row.name,
                                                juce::NormalisableRange<float> (row.minValue, row.maxValue, 1.0f, 1.0f),
                                                row.defaultValue, Attributes().withDiscrete (true));

        return std::make_unique<Parameter> (juce::ParameterID { id, 0 }, row.name,
                                            juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f),
                                            row.defaultValue, Attributes());
    }
}

PluginProjectAudioProcessor::PluginProjectAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withOutput ("MRV-II", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Dry Organ", juce::AudioChannelSet::stereo(), true))
{
    createParameters();
}

PluginProjectAudioProcessor::~PluginProjectAudioProcessor() = default;

void PluginProjectAudioProcessor::createParameters()
{
    // Added in table order, so a parameter's index is its table row everywhere.
    for (const auto& row : parameterDefinitions)
        addParameter (makeParameter (row).release());
}

const juce::String PluginProjectAudioProcessor::getName() const { return "MRV-II"; }

void PluginProjectAudioProcessor::prepareToPlay (double, int) {}

void PluginProjectAudioProcessor::releaseResources() {}

void PluginProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // No sound source is wired in yet: both buses stay silent and nothing is
    // echoed to the MIDI output.
    buffer.clear();
    midi.clear();
}

double PluginProjectAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PluginProjectAudioProcessor::acceptsMidi() const { return true; }
bool PluginProjectAudioProcessor::producesMidi() const { return true; }
bool PluginProjectAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* PluginProjectAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool PluginProjectAudioProcessor::hasEditor() const { return true; }

int PluginProjectAudioProcessor::getNumPrograms() { return 1; }
int PluginProjectAudioProcessor::getCurrentProgram() { return 0; }
void PluginProjectAudioProcessor::setCurrentProgram (int) {}

const juce::String PluginProjectAudioProcessor::getProgramName (int)
{
    return "PROGRAMS NOT LOADED!";
}

void PluginProjectAudioProcessor::changeProgramName (int, const juce::String&) {}

void PluginProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto stateText = ProgramXml::buildStateXml (getParameters(), {}, -1);

    if (auto state = juce::parseXML (stateText))
        copyXmlToBinary (*state, destData);
}

void PluginProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // getXmlFromBinary checks the magic and bounds the text by both the
    // length field and the block size; anything else is ignored untouched.
    const auto state = getXmlFromBinary (data, sizeInBytes);

    if (state == nullptr)
        return;

    if (const auto* program = ProgramXml::findProgramElement (*state))
        ProgramXml::applyParameterElements (*program, getParameters());
}

bool PluginProjectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto mainChannels = layouts.getMainOutputChannels();

    if (mainChannels != 2 && mainChannels != 4)
        return false;

    // Four channels carry everything (main pair, dry pair). A 4-channel main
    // with the dry bus still on would need six, which a VST2 host that asked
    // for the canonical 4-channel arrangement never hands over.
    int totalChannels = 0;

    for (const auto& bus : layouts.outputBuses)
        totalChannels += bus.size();

    return totalChannels <= 4;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProjectAudioProcessor();
}
