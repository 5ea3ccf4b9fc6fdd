#include "processor/ProcessorTestSupport.h"

#include "parameters/ParameterTable.h"
#include "processor/PluginProcessor.h"
#include "processor/TylHostLoggerWindow.h"
#include "support/ProgramBankWorkerProcess.h"
#include "support/ScratchConfigHome.h"
#include "support/ScratchFolder.h"
#include "support/StoredFileCases.h"
#include "support/StrictXmlReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using processorTest::MessageLog;
using processorTest::ProcessorFixture;
using processorTest::deliverMessages;

namespace
{
    using Set = juce::AudioChannelSet;

    juce::AudioProcessor::BusesLayout outputs (std::initializer_list<Set> buses)
    {
        juce::AudioProcessor::BusesLayout layout;
        for (const auto& bus : buses)
            layout.outputBuses.add (bus);
        return layout;
    }

    // An editor that listens, as the real editor does.
    struct ListeningEditor : public juce::AudioProcessorEditor,
                             public juce::ActionListener
    {
        explicit ListeningEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
        void actionListenerCallback (const juce::String& message) override { received.add (message); }
        juce::StringArray received;
    };

    juce::MemoryBlock stateOf (PluginProjectAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }
}

TEST (PluginProcessor, HasTwoStereoOutputBusesAndNoInput)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    EXPECT_EQ (processor.getName(), "MRV-II");
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "MRV-II");
    EXPECT_EQ (processor.getBus (false, 1)->getName(), "Dry Organ");
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 4);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST (PluginProcessor, AcceptsOnlyLayoutsItCanFill)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();

    struct Case { juce::AudioProcessor::BusesLayout layout; bool supported; const char* what; };
    const Case cases[] = {
        { outputs ({ Set::stereo(), Set::stereo() }), true, "main and dry organ" },
        { outputs ({ Set::stereo(), Set::disabled() }), true, "main only" },
        { outputs ({ Set::quadraphonic(), Set::disabled() }), true, "4-channel main without the dry bus" },
        { outputs ({ Set::quadraphonic(), Set::stereo() }), true, "4-channel main with the dry bus" },
        { outputs ({ Set::mono(), Set::stereo() }), false, "mono main" },
        { outputs ({ Set::createLCR(), Set::stereo() }), false, "3-channel main" },
        { outputs ({ Set::create5point1(), Set::disabled() }), false, "more than four" },
        { outputs ({}), false, "no output bus" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.supported) << c.what;

    // A VST2 host can never be given more outputs than the four announced.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST);
    ProcessorFixture vst2Fixture;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto& vst2Processor = vst2Fixture.get();
    ASSERT_EQ (vst2Processor.wrapperType, juce::AudioProcessor::wrapperType_VST);
    EXPECT_TRUE (vst2Processor.checkBusesLayoutSupported (outputs ({ Set::stereo(), Set::stereo() })));
    EXPECT_TRUE (vst2Processor.checkBusesLayoutSupported (outputs ({ Set::quadraphonic(), Set::disabled() })));
    EXPECT_FALSE (vst2Processor.checkBusesLayoutSupported (outputs ({ Set::quadraphonic(), Set::stereo() })));
}

TEST (PluginProcessor, CreatesTheTableParametersInOrderWithTheirRanges)
{
    ProcessorFixture fixture;
    const auto& parameters = fixture.get().getParameters();
    ASSERT_EQ (parameters.size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterDefinitions[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (row.parameterID.toStdString());

        EXPECT_EQ (parameter->getParameterID(), row.parameterID);
        EXPECT_EQ (parameter->getName (128), row.name);
        EXPECT_EQ (parameter->getParameterIndex(), i);

        const auto& range = parameter->getNormalisableRange();
        const bool stepped = row.parameterID.startsWith ("cmb") || row.parameterID.startsWith ("btn") || row.maxValue > 1.0f;

        if (stepped)
        {
            EXPECT_EQ (range.start, row.minValue);
            EXPECT_EQ (range.end, row.maxValue);
            EXPECT_EQ (range.interval, 1.0f);
            EXPECT_TRUE (parameter->isDiscrete());
            EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        }
        else
        {
            // No grid: the value as given (HostParametersTests).
            EXPECT_EQ (range.start, 0.0f);
            EXPECT_EQ (range.end, 1.0f);
            EXPECT_EQ (range.interval, 0.0f);
            EXPECT_FALSE (parameter->isDiscrete());
            EXPECT_FLOAT_EQ (parameter->getDefaultValue(), row.defaultValue);
        }
    }

    // A choice with a negative minimum still steps by whole octaves.
    auto* octave = dynamic_cast<juce::RangedAudioParameter*> (parameters[findParameterIndex ("cmb_UpperOctave")]);
    EXPECT_EQ (octave->getNormalisableRange().start, -1.0f);
    EXPECT_EQ (octave->getNumSteps(), 3);
}

TEST (PluginProcessor, AFirstStartSetsUpItsFilesAndPlaysProgramZero)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    const juce::File folder (processor.settingsFolder);

    EXPECT_TRUE (folder.getChildFile ("MRV-II.globals").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("MRVII.programs").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("ROT_Presets.xml").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("REV_Presets.xml").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("MRV-II.midimap").exists()) << "the map keeps its defaults, unsaved";

    // The factory bank's first program is live, and so in the engine.
    EXPECT_EQ (processor.programBank->getCurrentProgramIndex(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Classic Tonewheel");
    EXPECT_FLOAT_EQ (fixture.value ("sld_KeyClick"), 0.6f);
    EXPECT_FLOAT_EQ (fixture.value ("sld_db_up_b4"), 0.0f);
    EXPECT_EQ (processor.engine, nullptr) << "built when the host prepares, at its rate";
    // One reached for before that is built on the spot, with every value.
    EXPECT_EQ (processor.engine->getUpperDrawbar (3), 0.0f);
    EXPECT_GT (processor.engine->getUpperDrawbar (0), 0.0f);
}

TEST (PluginProcessor, StateRoundTripAndRejectedBlocks)
{
    ProcessorFixture sourceFixture;
    auto& source = sourceFixture.get();
    const int volume = findParameterIndex ("sld_Volume");
    const int generator = findParameterIndex ("cmb_Generator");
    source.getParameters()[volume]->setValueNotifyingHost (0.25f);
    source.getParameters()[generator]->setValueNotifyingHost (13.0f / 22.0f);

    const auto state = stateOf (source);

    // The host chunk is the framework's binary XML block: magic, length, text, zero.
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (std::memcmp (state.getData(), "VC2!", 4), 0);
    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (state.getData()) + 4);
    EXPECT_EQ (state.getSize(), textLength + 9);

    ProcessorFixture restoredFixture;
    auto& restored = restoredFixture.get();
    MessageLog log;
    restored.addActionListener (&log);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    deliverMessages();

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (restored.getParameters()[i]->getValue(), source.getParameters()[i]->getValue()) << parameterDefinitions[i].parameterID;
    EXPECT_EQ (log.count ("ProgramChanged"), 1);

    // Blocks that fail the checks change nothing and tell nobody.
    juce::MemoryBlock wrongMagic (state);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock zeroLength (state);
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    juce::MemoryBlock hugeLength (state);
    std::memset (static_cast<char*> (hugeLength.getData()) + 4, 0xFF, 3);

    ProcessorFixture untouchedFixture;
    auto& untouched = untouchedFixture.get();
    MessageLog untouchedLog;
    untouched.addActionListener (&untouchedLog);
    const float startVolume = untouched.getParameters()[volume]->getValue();
    untouched.setStateInformation (state.getData(), 8);
    untouched.setStateInformation (wrongMagic.getData(), (int) wrongMagic.getSize());
    untouched.setStateInformation (zeroLength.getData(), (int) zeroLength.getSize());
    untouched.setStateInformation (nullptr, 0);
    // A length of 16 with the text cut off after 12 bytes.
    static constexpr char cutOffText[] = "VC2!\x10\x00\x00\x00<MRVII><Prog";
    untouched.setStateInformation (cutOffText, (int) sizeof (cutOffText) - 1);
    deliverMessages();
    EXPECT_FLOAT_EQ (untouched.getParameters()[volume]->getValue(), startVolume);
    EXPECT_EQ (untouchedLog.count ("ProgramChanged"), 0);

    // A length field past the end reads only what the block holds.
    untouched.setStateInformation (hugeLength.getData(), (int) hugeLength.getSize());
    EXPECT_FLOAT_EQ (untouched.getParameters()[volume]->getValue(), 0.25f);
}

// A state an earlier version kept after the current program was deleted
// names no program: its sound comes back as one the bank does not hold, the
// editor is told, and the host is still shown a program.
TEST (PluginProcessor, AStateWithoutAProgramComesBackAsASoundOfItsOwn)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    MessageLog log;
    processor.addActionListener (&log);

    juce::MemoryBlock block;
    const auto state = juce::parseXML ("<MRVII><Program ID=\"0\" Name=\"\" Description=\"\" Favorite=\"0\" ProgramChange=\"-1\" "
                                       "ProgramIndex=\"-1\"><Parameter ID=\"sld_Volume\" Value=\"0.3\"/></Program></MRVII>");
    ASSERT_NE (state, nullptr);
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    deliverMessages();

    EXPECT_FLOAT_EQ (fixture.value ("sld_Volume"), 0.3f);
    EXPECT_EQ (log.count ("ProgramChanged"), 1);
    EXPECT_EQ (processor.programBank->getCurrentProgramIndex(), -1);
    EXPECT_EQ (processor.programBank->getHeldProgramName(), "Restored Program");
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "the program that sounded before";

    const auto kept = stateOf (processor);
    const auto keptText = juce::String::fromUTF8 (static_cast<const char*> (kept.getData()) + 8, (int) kept.getSize() - 9);
    EXPECT_TRUE (keptText.contains ("Name=\"Restored Program\"")) << keptText;
    EXPECT_TRUE (keptText.contains ("ProgramIndex=\"-1\""));
}

// Scripts with changes not saved ride in the state after the program, which
// the program's reader alone never looks at: restored, the sound and the
// scripts both come back; a state without scripts (an older one) restores
// the sound and leaves the tabs as they are. A host that sets the state off
// the message thread finds the scripts in every state it asks for, before
// and after the message thread restored them, once.
TEST (PluginProcessor, UnsavedScriptsRideInTheStateAfterTheProgram)
{
    ScratchFolder scratch;
    const auto drawbars = scratch.getFolder().getChildFile ("drawbars.js");
    ASSERT_TRUE (drawbars.replaceWithText ("MRV.fromCC(7).toCC(11);\n"));

    ProcessorFixture sourceFixture;
    auto& source = sourceFixture.get();
    const int volume = findParameterIndex ("sld_Volume");
    source.getParameters()[volume]->setValueNotifyingHost (0.25f);
    ASSERT_TRUE (source.jsProcessor->loadScript (juce::URL (drawbars), false));
    source.jsProcessor->scriptEdited (0, "// pedal\nMRV.fromCC(7).toCC(11);\n");

    const auto state = stateOf (source);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "Program");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "UnsavedScripts");

    const auto scriptsOf = [] (PluginProjectAudioProcessor& processor)
    {
        const auto block = stateOf (processor);
        const auto document = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        auto* scripts = document != nullptr ? document->getChildByName ("UnsavedScripts") : nullptr;
        return scripts != nullptr ? scripts->toString() : juce::String();
    };

    const auto expectedScripts = scriptsOf (source);

    {
        ProcessorFixture restoredFixture;
        auto& restored = restoredFixture.get();
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.getParameters()[volume]->getValue(), 0.25f);
        auto& scripts = *restored.jsProcessor;
        ASSERT_EQ (scripts.getNumScriptTabs(), 1);
        EXPECT_EQ (scripts.getScriptName (0), "drawbars");
        EXPECT_EQ (scripts.getScriptText (0), "// pedal\nMRV.fromCC(7).toCC(11);\n");
        EXPECT_EQ (scripts.getCurrentScriptPath(), drawbars.getFullPathName());
        EXPECT_TRUE (scripts.isScriptModified (0));
        EXPECT_EQ (scriptsOf (restored), expectedScripts);
    }

    // An older state: the program alone.
    {
        auto older = *xml;
        older.removeChildElement (older.getChildByName ("UnsavedScripts"), true);
        juce::MemoryBlock olderState;
        juce::AudioProcessor::copyXmlToBinary (older, olderState);

        ProcessorFixture restoredFixture;
        auto& restored = restoredFixture.get();
        restored.jsProcessor->scriptEdited (0, "// typed before");
        restored.setStateInformation (olderState.getData(), (int) olderState.getSize());
        EXPECT_EQ (restored.getParameters()[volume]->getValue(), 0.25f);
        EXPECT_EQ (restored.jsProcessor->getNumScriptTabs(), 1);
        EXPECT_EQ (restored.jsProcessor->getScriptText (0), "// typed before");
    }

    // From a host's thread.
    {
        ProcessorFixture restoredFixture;
        auto& restored = restoredFixture.get();
        juce::String heldMeanwhile;

        std::thread host ([&]
                          {
            restored.setStateInformation (state.getData(), (int) state.getSize());
            heldMeanwhile = scriptsOf (restored); });
        host.join();

        EXPECT_EQ (heldMeanwhile, expectedScripts);
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;

        while (restored.jsProcessor->getScriptText (0).isEmpty() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (restored.jsProcessor->getNumScriptTabs(), 1);
        EXPECT_EQ (restored.jsProcessor->getScriptText (0), "// pedal\nMRV.fromCC(7).toCC(11);\n");
        EXPECT_EQ (scriptsOf (restored), expectedScripts);
    }
}

TEST (PluginProcessor, RefusesAStateBlockWhoseTextWouldHangTheParser)
{
    // A well-formed block whose text holds a processing instruction followed
    // by text inside an element: the framework's parser would never return.
    const juce::String text = "<MRVII><Program><Parameter ID=\"sld_Volume\" Value=\"0.9\"/><?pi?>text</Program></MRVII>";
    juce::MemoryOutputStream block;
    block.write ("VC2!", 4);
    block.writeInt ((int) text.getNumBytesAsUTF8());
    block.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);

    ProcessorFixture fixture;
    auto& processor = fixture.get();
    juce::Array<float> before;
    for (auto* parameter : processor.getParameters())
        before.add (parameter->getValue());

    processor.setStateInformation (block.getData(), (int) block.getDataSize());

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (processor.getParameters()[i]->getValue(), before[i]) << parameterDefinitions[i].parameterID;
}

// A hostile project's state: a program name of 838,000 entities and as many
// Parameter elements as fill the rest of 8 MB. It is read on the host's
// thread in time in proportion to its size (the framework's reader spent
// seconds on the name alone); the values apply, the last one of a parameter
// staying, and the name is held for Write.
TEST (PluginProcessor, AHostileStateIsReadInTimeInProportionToItsSize)
{
    constexpr int entities = 838000;
    constexpr int repeatedParameters = 100000;
    juce::MemoryOutputStream text;
    text << "<MRVII><Program ID=\"0\" Name=\"";

    for (int i = 0; i < entities; ++i)
        text << "x&lt;";

    text << "\" ProgramIndex=\"-1\">";

    for (int i = 0; i < repeatedParameters; ++i)
        text << "<Parameter ID=\"sld_Volume\" Value=\"0.1\"/>";

    text << "<Parameter ID=\"sld_Volume\" Value=\"0.3\"/><Parameter ID=\"sld_Bass\" Value=\"0.6\"/></Program></MRVII>";

    juce::MemoryOutputStream block;
    block.write ("VC2!", 4);
    block.writeInt ((int) text.getDataSize());
    block.write (text.getData(), text.getDataSize());
    block.writeByte (0);

    ProcessorFixture fixture;
    auto& processor = fixture.get();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    processor.setStateInformation (block.getData(), (int) block.getDataSize());
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;

    // A figure, not a check.
    std::printf ("[ MEASURED ] a hostile state of %d bytes was restored in %.0f ms\n", (int) block.getDataSize(), tookMs);
    ::testing::Test::RecordProperty ("hostileStateRestoreMs", (int) tookMs);

    EXPECT_FLOAT_EQ (fixture.value ("sld_Volume"), 0.3f);
    EXPECT_FLOAT_EQ (fixture.value ("sld_Bass"), 0.6f);
    EXPECT_TRUE (processor.programBank->getHeldProgramName().startsWith ("x<x<x<"));
}

TEST (PluginProcessor, AProgramSelectionRightAfterAStateRestoreIsRefused)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    MessageLog log;
    processor.addActionListener (&log);

    fixture.set ("sld_Volume", 0.123f);
    const auto state = stateOf (processor);
    float programOneVolume = -1.0f;
    for (const auto& stored : processor.programBank->getPrograms()[1].parameters)
        if (stored.parameterID == "sld_Volume")
            programOneVolume = stored.defaultValue;
    ASSERT_NE (programOneVolume, 0.123f);

    // A host restoring a project selects its stored program number next:
    // that must not overwrite the restored values, and each refusal
    // starts the window again.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    processor.setCurrentProgram (1);
    EXPECT_FLOAT_EQ (fixture.value ("sld_Volume"), 0.123f);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    processor.setCurrentProgram (1);
    EXPECT_FLOAT_EQ (fixture.value ("sld_Volume"), 0.123f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    deliverMessages();
    log.messages.clear();

    std::this_thread::sleep_for (std::chrono::milliseconds (120));
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ (fixture.value ("sld_Volume"), programOneVolume);

    deliverMessages();
    EXPECT_EQ (log.count ("ProgramChanged"), 1);
}

TEST (PluginProcessor, ProgramInterface)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    fixture.prepare (44100.0, 512);
    const int programs = processor.programBank->getPrograms().size();
    ASSERT_GT (programs, 1);

    EXPECT_EQ (processor.getNumPrograms(), programs);
    EXPECT_EQ (processor.getProgramName (programs - 1), processor.programBank->getPrograms().getLast().name);
    EXPECT_EQ (processor.getProgramName (programs), "Empty Program");

    processor.changeProgramName (1, "Renamed");
    EXPECT_EQ (processor.getProgramName (1), "Renamed");

    // With a controller snapshot requested, a program change sends every
    // mapped parameter's controller with the host's next block.
    processor.setGlobalSetting ("SendCCsnapshot", "1");
    processor.setCurrentProgram (2);
    juce::MidiBuffer midi;
    fixture.render (32, midi);
    EXPECT_GT (midi.getNumEvents(), 20);

    for (const auto event : midi)
        EXPECT_TRUE (event.getMessage().isController());

    // VST3 hosts see a single program: program changes come as MIDI there.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ProcessorFixture vst3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (vst3.get().getNumPrograms(), 1);
}

// A host may name a program with control characters (a VST2 host's
// effSetProgramName hands over whatever bytes it has). XML 1.0 forbids them:
// written as character references, our reader would take them back but a
// strict one refuses the whole bank and its exports. The name keeps the
// other characters, on one line; an older bank that holds such characters
// loads without them and is stored clean.
TEST (PluginProcessor, AProgramNameFromTheHostKeepsTheBankReadableByStrictXmlReaders)
{
    ScratchConfigHome home;
    processorTest::keepVersion1TablesAlive();
    const auto control = [] (juce::juce_wchar c) { return juce::String::charToString (c); };

    {
        PluginProjectAudioProcessor processor;
        const auto bankFile = processor.programBank->getBankFile();

        processor.changeProgramName (1, "Lead" + control (1) + " \tOrgan" + control (0x1f) + control (0xfffe));
        EXPECT_EQ (processor.getProgramName (1), "Lead  Organ");

        juce::String error;
        EXPECT_TRUE (strictXml::isWellFormedFile (bankFile, &error)) << error;
        EXPECT_TRUE (bankFile.loadFileAsString().contains ("Name=\"Lead  Organ\""));

        // What Export Bank and Export Program write, and the host's state.
        EXPECT_TRUE (strictXml::isWellFormed (processor.programBank->getBankAsXmlText(), &error)) << error;
        EXPECT_TRUE (strictXml::isWellFormed (processor.programBank->getProgramAsXml (1), &error)) << error;
        processor.setCurrentProgram (1);
        const auto state = stateOf (processor);
        ASSERT_GT (state.getSize(), 9u);
        EXPECT_TRUE (strictXml::isWellFormed (static_cast<const char*> (state.getData()) + 8, state.getSize() - 9, &error)) << error;
    }

    // A bank an earlier version wrote with such a name.
    const auto bankFile = home.getSettingsFolder().getChildFile ("MRVII.programs");
    const auto older = bankFile.loadFileAsString().replace ("Name=\"Lead  Organ\"", "Name=\"Lead&#1; &#9;Organ&#31;\"");
    ASSERT_TRUE (bankFile.replaceWithText (older));
    juce::String error;
    ASSERT_FALSE (strictXml::isWellFormedFile (bankFile, &error));

    PluginProjectAudioProcessor processor;
    EXPECT_EQ (processor.getProgramName (1), "Lead  Organ");
    EXPECT_TRUE (strictXml::isWellFormedFile (bankFile, &error)) << error;
}

// Two tracks of one host share the bank file: what one instance stores, the
// other shows once its message-thread tasks run, and its editor and host
// are told; nothing is sent while the file stays as it was. Each host hears
// of the bank's new size once (the VST2 entry point's hook first), the
// instance that stored the program as well.
TEST (PluginProcessor, AnInstanceFollowsTheBankAnotherInstanceChanged)
{
    struct HostDisplayLog final : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { programChanges += details.programChanged ? 1 : 0; }
        int programChanges = 0;
    };

    ScratchConfigHome home;
    processorTest::keepVersion1TablesAlive();
    std::vector<int> countsToldFirst, countsToldSecond;
    HostDisplayLog firstHost, secondHost;
    auto first = std::make_unique<PluginProjectAudioProcessor>();
    auto second = std::make_unique<PluginProjectAudioProcessor>();
    ASSERT_EQ (first->programBank->getBankFile(), second->programBank->getBankFile());

    first->onProgramCountChanged = [&countsToldFirst] (int count)
    { countsToldFirst.push_back (count); };
    second->onProgramCountChanged = [&countsToldSecond] (int count)
    { countsToldSecond.push_back (count); };
    first->addListener (&firstHost);
    second->addListener (&secondHost);

    MessageLog log;
    second->addActionListener (&log);

    second->runMessageThreadTasks();
    deliverMessages();
    EXPECT_EQ (log.count (PluginProjectAudioProcessor::programListChangedMessage), 0);

    const int before = second->getNumPrograms();

    ASSERT_TRUE (first->programBank->storeCurrentAsProgram ("Stored on track 1"));

    second->runMessageThreadTasks();
    deliverMessages();
    EXPECT_EQ (log.count (PluginProjectAudioProcessor::programListChangedMessage), 1);
    ASSERT_EQ (second->getNumPrograms(), before + 1);
    EXPECT_EQ (second->getProgramName (before), "Stored on track 1");

    second->runMessageThreadTasks();
    deliverMessages();
    EXPECT_EQ (log.count (PluginProjectAudioProcessor::programListChangedMessage), 1);

    first->runMessageThreadTasks();
    EXPECT_EQ (countsToldFirst, std::vector<int> { before + 1 }) << "stored here";
    EXPECT_EQ (countsToldSecond, std::vector<int> { before + 1 }) << "stored elsewhere";
    EXPECT_EQ (firstHost.programChanges, 1);
    EXPECT_EQ (secondHost.programChanges, 1);

    second->removeActionListener (&log);

    for (auto* processor : { first.get(), second.get() })
    {
        processor->onProgramCountChanged = nullptr;
        processor->removeListener (processor == first.get() ? &firstHost : &secondHost);
    }
}

// Another program holds the bank's lock and hangs (a host frozen in the
// middle of a save): an instance the host loads meanwhile still has its
// programs, read as the file holds them, plays them and follows changes;
// the host's rename leaves the bank as it is meanwhile but is kept (the
// host reads the name it gave), and is made once the lock is free.
TEST (PluginProcessor, AnInstanceLoadsItsProgramsWhileAnotherProgramHoldsTheBank)
{
    ScratchConfigHome home;
    processorTest::keepVersion1TablesAlive();
    auto first = std::make_unique<PluginProjectAudioProcessor>();
    const auto bankFile = first->programBank->getBankFile();
    const auto namesOf = [] (PluginProjectAudioProcessor& processor)
    {
        juce::StringArray names;
        for (int index = 0; index < processor.getNumPrograms(); ++index)
            names.add (processor.getProgramName (index));
        return names;
    };

    const auto names = namesOf (*first);
    const auto bankText = bankFile.loadFileAsString();

    bankWorker::LockHolder holder (bankFile.getParentDirectory());
    ASSERT_TRUE (holder.isHolding());

    PluginProjectAudioProcessor loaded;
    ASSERT_EQ (loaded.getNumPrograms(), first->getNumPrograms());
    EXPECT_EQ (namesOf (loaded), names);
    EXPECT_EQ (loaded.getCurrentProgram(), 0);

    loaded.setCurrentProgram (2);
    EXPECT_EQ (loaded.getCurrentProgram(), 2);

    loaded.changeProgramName (1, "Renamed by the host");
    EXPECT_EQ (loaded.getProgramName (1), "Renamed by the host");
    EXPECT_EQ (bankFile.loadFileAsString(), bankText);

    // Its message-thread tasks run as usual.
    loaded.runMessageThreadTasks();
    EXPECT_EQ (loaded.getNumPrograms(), first->getNumPrograms());
    EXPECT_EQ (bankFile.loadFileAsString(), bankText);

    holder.letGo();

    for (int attempt = 0; attempt < 6000 && loaded.programBank->getNumKeptRenames() > 0; ++attempt)
    {
        loaded.runMessageThreadTasks();
        juce::Thread::sleep (10);
    }

    EXPECT_EQ (loaded.programBank->getNumKeptRenames(), 0);
    EXPECT_TRUE (bankFile.loadFileAsString().contains ("Name=\"Renamed by the host\""));
    EXPECT_EQ (loaded.getProgramName (1), "Renamed by the host");
}

// A named pipe or a link to a device in the bank file's place: an instance
// the host loads neither waits on it nor reads it; it plays the programs of
// the ".bak" copy, read-only, the log names what stands there, and the
// host's rename is kept (the host reads the name it gave) with the pipe or
// link left as it is.
TEST (PluginProcessor, ABankFileThatIsNoRegularFileNeitherHangsTheStartNorIsWrittenOver)
{
    ScratchConfigHome home;
    processorTest::keepVersion1TablesAlive();
    const auto namesOf = [] (PluginProjectAudioProcessor& processor)
    {
        juce::StringArray names;
        for (int index = 0; index < processor.getNumPrograms(); ++index)
            names.add (processor.getProgramName (index));
        return names;
    };

    juce::StringArray names;
    juce::File bankFile;
    {
        PluginProjectAudioProcessor earlier;
        names = namesOf (earlier);
        bankFile = earlier.programBank->getBankFile();
    }

    const auto backupFile = bankFile.getSiblingFile (bankFile.getFileName() + ".bak");
    const auto backupText = backupFile.loadFileAsString();
    ASSERT_TRUE (bankFile.deleteFile());

    struct Case { const char* what; const char* problem; };

    for (const auto& c : { Case { "a named pipe", "not a regular file (a named pipe)" },
                           Case { "a link to /dev/zero", "not a regular file (a character device)" } })
    {
        SCOPED_TRACE (c.what);
        std::optional<storedFileCases::NamedPipe> pipe;

        if (juce::String (c.what).contains ("pipe"))
            ASSERT_TRUE (pipe.emplace (bankFile).wasMade());
        else
            ASSERT_EQ (::symlink ("/dev/zero", bankFile.getFullPathName().toRawUTF8()), 0);

        juce::StringArray shown, reports;

        ASSERT_TRUE (storedFileCases::finishesWithin (30.0, [&]
        {
            PluginProjectAudioProcessor started;
            shown = namesOf (started);
            started.changeProgramName (1, "Renamed by the host");
            EXPECT_EQ (started.getProgramName (1), "Renamed by the host");
            started.runMessageThreadTasks();
            reports = started.programBank->fileReports.getLines();
        }, [&] { if (pipe) pipe->release(); }));

        EXPECT_EQ (shown, names);
        ASSERT_FALSE (reports.isEmpty());
        EXPECT_TRUE (reports[0].startsWith (juce::String ("MRVII.programs: ") + c.problem)) << reports[0];
        EXPECT_TRUE (reports[0].contains ("read-only as MRVII.programs.bak holds them")) << reports[0];

        EXPECT_TRUE (pipe ? pipe->isStillThere() : bankFile.getLinkedTarget() == juce::File ("/dev/zero"));
        EXPECT_EQ (backupFile.loadFileAsString(), backupText);
        EXPECT_FALSE (bankFile.getSiblingFile ("MRVII.programs.unreadable").exists());

        pipe.reset();
        bankFile.deleteFile();
    }
}

TEST (PluginProcessor, OnlyTheNewestEditorReceivesMessages)
{
    ProcessorFixture fixture;
    auto& processor = fixture.get();
    MessageLog earlierListener;
    processor.addActionListener (&earlierListener);

    auto first = std::make_unique<ListeningEditor> (processor);
    processor.attachEditor (first.get());
    processor.sendActionMessage ("ProgramChanged");
    deliverMessages();
    EXPECT_EQ (first->received, juce::StringArray ("ProgramChanged"));
    EXPECT_TRUE (earlierListener.messages.isEmpty()) << "the editor is the only listener";

    auto second = std::make_unique<ListeningEditor> (processor);
    processor.attachEditor (second.get());
    processor.sendActionMessage ("UpdateUI");
    deliverMessages();
    EXPECT_EQ (first->received.size(), 1);
    EXPECT_EQ (second->received, juce::StringArray ("UpdateUI"));

    // A message already on its way when the editor closes is dropped.
    processor.sendActionMessage ("ProgramChanged");
    second.reset();
    deliverMessages();

    // The framework's generic editor does not listen: nobody receives.
    std::unique_ptr<juce::AudioProcessorEditor> generic (processor.createEditor());
    ASSERT_NE (generic, nullptr);
    processor.sendActionMessage ("ProgramChanged");
    deliverMessages();
    EXPECT_EQ (first->received.size(), 1);
    generic.reset();
    first.reset();
}

// A VST3 host may release the instance last, off the message thread, within
// the moment a reset of the file player waits before it lets go of the keys
// (a timer of the processor's). That timer is stopped while the destructor
// still keeps the message thread out; stopped only by its own destructor,
// after that, it could fire on the message thread into a processor half gone.
TEST (PluginProcessor, AReleaseOffTheMessageThreadStopsAWaitingPlayerReset)
{
    // Destroyed with the host log, inside the processor's destructor.
    struct TeardownProbe : public TylHostLoggerWindow::Display
    {
        TeardownProbe (PluginProjectAudioProcessor& processorToWatch, std::optional<bool>& resetWaiting)
            : processor (processorToWatch), resetStillWaiting (resetWaiting) {}

        ~TeardownProbe() override { resetStillWaiting = processor.playerReset.isTimerRunning(); }

        void textChanged (const juce::String&) override {}

        PluginProjectAudioProcessor& processor;
        std::optional<bool>& resetStillWaiting;
    };

    processorTest::keepVersion1TablesAlive();
    ScratchConfigHome home;
    home.writeGlobals ({ { "log", "1" } });

    std::optional<bool> resetStillWaiting;
    bool resetWaitedAtTheRelease = false;
    std::atomic<bool> released { false };

    auto processor = std::make_unique<PluginProjectAudioProcessor>();
    ASSERT_NE (processor->getHostLogger(), nullptr);
    processor->getHostLogger()->setDisplay (std::make_unique<TeardownProbe> (*processor, resetStillWaiting));

    // The message thread is held from the reset to the release, so the reset
    // is still waiting then, however loaded the machine.
    const auto resetThenRelease = [&]
    {
        const juce::MessageManagerLock messageThreadHeld;
        processor->midiFilePlayer->seek (0.0f);
        resetWaitedAtTheRelease = processor->playerReset.isTimerRunning();
        processor.reset();
        released = true;
    };

    std::thread host (resetThenRelease);

    while (! released)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    host.join();

    ASSERT_TRUE (resetWaitedAtTheRelease);
    ASSERT_TRUE (resetStillWaiting.has_value()) << "the log's display was not destroyed with the processor";
    EXPECT_FALSE (*resetStillWaiting) << "the reset still waits as the destructor lets the message thread go on";
}

TEST (PluginProcessor, AHostThreadBuildsAndDestroysItsComponentsUnderTheMessageThreadsLock)
{
    // A host builds and destroys instances on a thread of its own while the
    // message thread runs. Every text field the processor's components build
    // asks the look and feel for its caret; a probe look and feel notes, as
    // each caret is made and destroyed, whether that thread held the message
    // manager (or was the message thread).
    struct Tally
    {
        std::atomic<int> locked { 0 };
        std::atomic<int> unlocked { 0 };

        void note() { (juce::MessageManager::existsAndIsLockedByCurrentThread() ? locked : unlocked)++; }
    };

    struct ProbeCaret : public juce::CaretComponent
    {
        ProbeCaret (juce::Component* keyFocusOwner, Tally& destroyedTally)
            : juce::CaretComponent (keyFocusOwner), destroyed (destroyedTally) {}
        ~ProbeCaret() override { destroyed.note(); }
        Tally& destroyed;
    };

    struct ProbeLookAndFeel : public juce::LookAndFeel_V4
    {
        juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override
        {
            created.note();
            return new ProbeCaret (keyFocusOwner, destroyed);
        }

        Tally created, destroyed;
    };

    processorTest::keepVersion1TablesAlive();
    ScratchConfigHome home;
    ProbeLookAndFeel probe;
    juce::LookAndFeel::setDefaultLookAndFeel (&probe);

    std::atomic<bool> finished { false };
    bool played = false;

    std::thread host ([&]
    {
        for (int cycle = 0; cycle < 2; ++cycle)
        {
            auto processor = std::make_unique<PluginProjectAudioProcessor>();
            processor->setRateAndBufferSizeDetails (44100.0, 256);
            processor->prepareToPlay (44100.0, 256);

            juce::AudioBuffer<float> buffer (4, 256);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            processor->processBlock (buffer, midi);
            played = std::isfinite (buffer.getMagnitude (0, 256));

            processor.reset();
        }

        finished = true;
    });

    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    host.join();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    EXPECT_TRUE (played);
    // The script console and the monitor's log are views the editor makes
    // now, so an instance may build no text field at all; any it builds
    // must still be made and destroyed under the lock.
    EXPECT_EQ (probe.created.unlocked.load(), 0) << "built off the message thread without its lock";
    EXPECT_EQ (probe.destroyed.unlocked.load(), 0) << "destroyed off the message thread without its lock";
    EXPECT_EQ (probe.destroyed.locked.load(), probe.created.locked.load());
}
