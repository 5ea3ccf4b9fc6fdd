#include "parameters/ProgramBank.h"

#include "parameters/BankTextReader.h"
#include "parameters/BankTextWriter.h"
#include "parameters/NamedResources.h"
#include "parameters/StoredFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace
{
    // Interned once: building a bank sets tens of thousands of attributes.
    struct XmlNames
    {
        juce::Identifier id { "ID" };
        juce::Identifier name { "Name" };
        juce::Identifier description { "Description" };
        juce::Identifier favorite { "Favorite" };
        juce::Identifier programChange { "ProgramChange" };
        juce::Identifier programIndex { "ProgramIndex" };
        juce::Identifier value { "Value" };
        juce::Identifier valueString { "ValueString" };
        juce::String programTag { "Program" };
        juce::String parameterTag { "Parameter" };
    };

    const XmlNames& xmlNames()
    {
        static const XmlNames names;
        return names;
    }

    const char* const factoryBankResource = "MRVII_FactoryBank_xml";
    const char* const defaultProgramName = "DEFAULT PROGRAM";
    const char* const notLoadedName = "PROGRAMS NOT LOADED!";
    const char* const emptyProgramName = "Empty Program";
    const char* const backupSuffix = ".bak";

    // Writing the bank file makes the settings folder again when it went
    // missing while the bank was open.
    bool makeFolderOf (const juce::File& bank)
    {
        return bank.getParentDirectory().createDirectory().wasOk();
    }

    constexpr int highestProgramChange = 127;

    const juce::XmlElement* firstElementChild (const juce::XmlElement& parent)
    {
        for (auto* child : parent.getChildIterator())
            if (! child->isTextElement())
                return child;

        return nullptr;
    }

    void addProgramAttributes (juce::XmlElement& program, const ProgramEntry& entry, int id, int programChange)
    {
        const auto& names = xmlNames();
        program.setAttribute (names.id, id);
        program.setAttribute (names.name, entry.name);
        program.setAttribute (names.description, entry.description);
        program.setAttribute (names.favorite, entry.favorite ? "1" : "0");
        program.setAttribute (names.programChange, programChange);
    }

    void addParameterElements (juce::XmlElement& program, const ProgramEntry& entry)
    {
        const auto& names = xmlNames();

        for (const auto& stored : entry.parameters)
        {
            auto* element = new juce::XmlElement (names.parameterTag);
            element->setAttribute (names.id, stored.parameterID);
            element->setAttribute (names.value, BankTextWriter::valueText (stored.defaultValue));

            if (stored.valueString.isNotEmpty())
                element->setAttribute (names.valueString, stored.valueString);

            program.addChildElement (element);
        }
    }
}

ProgramBank::ProgramBank (const juce::String& folder,
                          const juce::String& productName,
                          const juce::Array<juce::AudioProcessorParameter*>& liveParameters)
    : settingsFolder (juce::File::addTrailingSeparator (folder)),
      rootTag (productName.removeCharacters ("-")),
      bankFile (settingsFolder + rootTag + ".programs"),
      parameters (liveParameters)
{
    // The factory bank replaces only a bank that is ours to replace: never
    // one that could not be read or kept aside.
    if (! loadBank() && ! bankFileMustStay)
        restoreFactoryBank();
}

juce::File ProgramBank::getBackupFile() const
{
    return juce::File (bankFile + backupSuffix);
}

//==============================================================================
bool ProgramBank::isRootTag (const juce::XmlElement& document) const
{
    return document.getTagName().equalsIgnoreCase (rootTag);
}

bool ProgramBank::makeBackupCopy (const juce::MemoryBlock* bankContent) const
{
    const auto bank = getBankFile();

    if (! bank.exists())
        return true;

    juce::MemoryBlock content;

    if (bankContent == nullptr)
    {
        if (! bank.existsAsFile() || ! bank.loadFileAsData (content))
            return false;

        bankContent = &content;
    }

    return StoredFiles::replaceWithDataIfDifferent (getBackupFile(), bankContent->getData(), bankContent->getSize());
}

bool ProgramBank::writeProgramList (const juce::MemoryBlock* bankContent) const
{
    const auto bank = getBankFile();
    juce::MemoryBlock content;

    if (bankContent == nullptr && bank.existsAsFile() && bank.loadFileAsData (content))
        bankContent = &content;

    // Without the ".bak" copy of the previous file, nothing is rewritten.
    if (! makeBackupCopy (bankContent))
        return false;

    // Often the file already is in this form: every load writes it.
    if (bankContent != nullptr && BankTextWriter::writesExactly (rootTag, programs, *bankContent))
        return true;

    const auto text = BankTextWriter::write (rootTag, programs);

    return makeFolderOf (bank) && StoredFiles::replaceWithData (bank, text.getData(), text.getSize());
}

bool ProgramBank::writeBankDocument (const juce::XmlElement& document) const
{
    return makeFolderOf (getBankFile()) && StoredFiles::replaceWithXml (getBankFile(), document);
}

juce::XmlElement* ProgramBank::findProgramElement (juce::XmlElement& document, int index) const
{
    if (! juce::isPositiveAndBelow (index, programs.size()))
        return nullptr;

    const auto idText = juce::String (programs.getReference (index).programID);

    for (auto* child : document.getChildIterator())
        if (child->getStringAttribute (xmlNames().id) == idText)
            return child;

    return nullptr;
}

juce::Array<ProgramEntry> ProgramBank::readProgramEntries (const juce::XmlElement& bankDocument)
{
    const auto& names = xmlNames();
    juce::Array<ProgramEntry> entries;

    for (auto* program : bankDocument.getChildIterator())
    {
        if (program->getTagName() != names.programTag)
            continue;

        ProgramEntry entry;
        entry.programID = program->getIntAttribute (names.id, 0);
        entry.name = program->getStringAttribute (names.name);
        entry.description = program->getStringAttribute (names.description);
        entry.favorite = program->getBoolAttribute (names.favorite, false);
        entry.programChange = program->getIntAttribute (names.programChange, 0);
        entry.parameters.ensureStorageAllocated (program->getNumChildElements());

        for (auto* element : program->getChildIterator())
        {
            if (element->getTagName() != names.parameterTag)
                continue;

            ParameterDefinition stored;
            stored.parameterID = element->getStringAttribute (names.id);
            stored.defaultValue = ProgramXml::narrowToFloat (element->getDoubleAttribute (names.value, 0.0));
            stored.valueString = element->getStringAttribute (names.valueString);
            entry.parameters.add (std::move (stored));
        }

        removeRepeatedParameters (entry);
        entries.add (std::move (entry));
    }

    return entries;
}

std::unique_ptr<juce::XmlElement> ProgramBank::createBankDocument (const juce::Array<ProgramEntry>& entries) const
{
    auto document = std::make_unique<juce::XmlElement> (rootTag);

    for (const auto& entry : entries)
    {
        auto* program = new juce::XmlElement (xmlNames().programTag);
        addProgramAttributes (*program, entry, entry.programID, entry.programChange);
        addParameterElements (*program, entry);
        document->addChildElement (program);
    }

    return document;
}

void ProgramBank::setProgramsFromDocument (const juce::XmlElement& document)
{
    auto entries = readProgramEntries (document);
    sortProgramsById (entries);
    setPrograms (std::move (entries));
}

void ProgramBank::setPrograms (juce::Array<ProgramEntry>&& entries)
{
    programs.swapWith (entries);

    loadedValues.clear();
    loadedValues.reserve ((size_t) programs.size());

    for (const auto& entry : programs)
        loadedValues.push_back (valuesOf (entry));
}

ProgramBank::LoadedValues ProgramBank::valuesOf (const ProgramEntry& entry)
{
    LoadedValues values;
    values.fill (notStored);

    for (const auto& stored : entry.parameters)
    {
        const auto row = ProgramXml::findParameterRow (stored.parameterID);

        if (row >= 0)
            values[(size_t) row] = stored.defaultValue;
    }

    return values;
}

void ProgramBank::applyValues (const LoadedValues& values)
{
    for (auto* parameter : parameters)
    {
        const auto row = parameter->getParameterIndex();

        if (! juce::isPositiveAndBelow (row, numParameters) || values[(size_t) row] == notStored)
            continue;

        if (isParameterLocked && isParameterLocked (parameterDefinitions[row].parameterID))
            continue;

        if (const auto value = ProgramXml::valueToApply (values[(size_t) row]))
            ProgramXml::setAndNotify (*parameter, *value);
    }
}

//==============================================================================
// Every instance in a process loads the same bank file, and most loads find it
// as the last one left it: what was read from a file's exact bytes is kept
// for the next load, so only a file whose bytes differ is read again. A kept
// read is never changed; the lock only guards which one is kept.
struct ProgramBank::SharedRead
{
    juce::String rootTag;
    juce::MemoryBlock bytes;
    juce::Array<ProgramEntry> programs;
    std::vector<LoadedValues> values;
};

std::shared_ptr<const ProgramBank::SharedRead> ProgramBank::readNormalisedShared (const juce::MemoryBlock& content,
                                                                                  const juce::String& rootTag)
{
    static std::mutex keptLock;
    static std::shared_ptr<const SharedRead> kept;

    {
        const std::lock_guard<std::mutex> lock (keptLock);

        if (kept != nullptr && kept->rootTag == rootTag && kept->bytes == content)
            return kept;
    }

    auto entries = BankTextReader::readNormalised (content, rootTag);

    if (! entries)
        return nullptr;

    auto read = std::make_shared<SharedRead>();
    read->rootTag = rootTag;
    read->bytes = content;
    read->programs.swapWith (*entries);
    read->values.reserve ((size_t) read->programs.size());

    for (const auto& entry : read->programs)
        read->values.push_back (valuesOf (entry));

    const std::lock_guard<std::mutex> lock (keptLock);
    kept = read;
    return read;
}

bool ProgramBank::loadBank()
{
    const PublishOnReturn publishOnReturn { *this };

    programs.clear();
    loadedValues.clear();
    bankFileMustStay = false;

    const auto bank = getBankFile();
    auto content = StoredFiles::readFile (bank, std::numeric_limits<juce::int64>::max());

    if (content.status == StoredFiles::FileContent::read)
    {
        // The factory bank as embedded: the written form and a final zero
        // byte, which the written form never holds. Read as that form, it is
        // written back without the zero byte (what writing its list gives,
        // byte for byte); the ".bak" copy keeps the file as it was.
        const auto size = content.bytes.getSize();
        const bool endsInZeroByte = size > 0 && content.bytes[size - 1] == 0;
        juce::MemoryBlock text;

        if (endsInZeroByte)
            text.append (content.bytes.getData(), size - 1);

        // The usual case: the file is as the last load wrote it.
        if (const auto read = readNormalisedShared (endsInZeroByte ? text : content.bytes, rootTag))
        {
            programs = read->programs;
            loadedValues = read->values;
            const bool backedUp = makeBackupCopy (&content.bytes);

            if (backedUp && endsInZeroByte && makeFolderOf (bank))
                StoredFiles::replaceWithData (bank, text.getData(), text.getSize());

            return true;
        }
    }

    if (content.status == StoredFiles::FileContent::cannotOpen)
    {
        // Not ours to read (permissions): the user's programs may be in it,
        // so neither it nor its ".bak" copy is touched.
        if (! unopenableBankReported)
            fileReports.add (bank, content.problem, "left as it is; no programs are loaded until it can be read");

        unopenableBankReported = true;
        bankFileMustStay = true;
        return false;
    }

    juce::String problem;
    const auto document = content.status == StoredFiles::FileContent::read
                              ? StoredFiles::parseXmlData (content.bytes.getData(), content.bytes.getSize(), &problem)
                              : nullptr;

    if (document != nullptr && isRootTag (*document))
    {
        setProgramsFromDocument (*document);
        writeProgramList (&content.bytes);
        return true;
    }

    return loadInsteadOfUnusableBank (content, document.get(), problem);
}

bool ProgramBank::loadInsteadOfUnusableBank (const StoredFiles::FileContent& content, const juce::XmlElement* document,
                                            juce::String problem)
{
    const auto bank = getBankFile();
    const bool missing = content.status == StoredFiles::FileContent::missing;

    if (document != nullptr)
        problem = "not a program bank (its document is <" + document->getTagName() + ">)";
    else if (content.bytes.isEmpty() && ! missing)
        problem = "empty (0 bytes)";

    // Whatever it held is kept beside it before anything replaces it; when
    // that fails, nothing replaces it.
    juce::String kept;

    if (! content.bytes.isEmpty())
    {
        const auto aside = StoredFiles::copyAside (bank, content.bytes);

        if (aside == juce::File())
        {
            fileReports.add (bank, problem, "could not be kept aside, so it is left as it is");
            bankFileMustStay = true;
            return false;
        }

        kept = StoredFileReports::keptAs (aside) + "; ";
    }

    // The ".bak" copy holds the bank as it was before its last change: the
    // user's programs, which must never give way to defaults.
    const auto backup = getBackupFile();
    const auto backupContent = StoredFiles::readFile (backup, std::numeric_limits<juce::int64>::max());
    juce::String backupProblem;
    const auto backupDocument = backupContent.status == StoredFiles::FileContent::read
                                    ? StoredFiles::parseXmlData (backupContent.bytes.getData(), backupContent.bytes.getSize(), &backupProblem)
                                    : nullptr;

    if (isBankDocument (backupDocument.get()) && ! restoringBackup)
    {
        if (! makeFolderOf (bank)
            || ! StoredFiles::replaceWithData (bank, backupContent.bytes.getData(), backupContent.bytes.getSize()))
        {
            fileReports.add (bank, missing ? juce::String ("missing") : problem,
                             kept + "the programs in " + backup.getFileName() + " could not be put in its place");
            bankFileMustStay = true;
            return false;
        }

        fileReports.add (bank, missing ? juce::String ("missing") : problem,
                         kept + "your programs were loaded from " + backup.getFileName());

        const juce::ScopedValueSetter<bool> restoring (restoringBackup, true);
        return loadBank();
    }

    // No first start (or a start after the bank went missing) reports anything.
    if (! missing)
        fileReports.add (bank, problem, kept + "no usable backup, so a new bank takes its place");

    // Defaults follow, and the ".bak" copy is rewritten on the way: whatever
    // it held that is not a bank is kept beside it first.
    if (backupContent.status != StoredFiles::FileContent::missing && ! restoringBackup)
    {
        const auto keptBackup = backupContent.status == StoredFiles::FileContent::read
                                    ? (backupContent.bytes.isEmpty() ? backup : StoredFiles::copyAside (backup, backupContent.bytes))
                                    : juce::File();

        if (keptBackup == juce::File())
        {
            fileReports.add (backup, backupContent.problem, "could not be kept aside, so the bank is left as it is");
            bankFileMustStay = true;
            return false;
        }

        if (keptBackup != backup)
            fileReports.add (backup, backupProblem.isNotEmpty() ? backupProblem : juce::String ("not a program bank"),
                             StoredFileReports::keptAs (keptBackup));
    }

    // A document of another kind is not ours to add to (the factory bank
    // replaces it at construction, keeping it as the ".bak" copy).
    if (document != nullptr)
        return false;

    // Storing reloads the bank; that load must not store again.
    if (! storingFallbackProgram)
    {
        const juce::ScopedValueSetter<bool> storing (storingFallbackProgram, true);
        storeCurrentAsProgram (defaultProgramName);
    }

    return false;
}

bool ProgramBank::saveBank (bool reload)
{
    if (! writeProgramList (nullptr))
        return false;

    return reload ? loadBank() : true;
}

bool ProgramBank::isBankDocument (const juce::XmlElement* document) const
{
    if (document == nullptr || ! isRootTag (*document))
        return false;

    const auto* first = firstElementChild (*document);
    return first != nullptr && first->getTagName() == xmlNames().programTag;
}

bool ProgramBank::isValidBankFile() const
{
    return isBankDocument (StoredFiles::parseXmlFile (getBankFile()).get());
}

bool ProgramBank::importBankFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maximumImportBytes)
        return false;

    if (! makeBackupCopy())
        return false;

    // The candidate is checked before it replaces anything, so a file that is
    // not a bank never stands in for the user's bank, even for a moment.
    if (! isBankDocument (StoredFiles::parseXmlFile (file).get()))
    {
        loadBank();
        return false;
    }

    if (! makeFolderOf (getBankFile()) || ! StoredFiles::replaceWithCopyOf (getBankFile(), file))
        return false;

    loadBank();
    return true;
}

bool ProgramBank::importBankFromUrl (const juce::URL& url)
{
    return url.isLocalFile() && importBankFile (url.getLocalFile());
}

bool ProgramBank::restoreFactoryBank()
{
    int size = 0;
    const auto* data = getNamedResource (factoryBankResource, size);

    if (data == nullptr || size <= 0)
        return false;

    if (! makeBackupCopy())
        return false;

    // Every byte of the resource, its final zero byte included.
    const bool written = makeFolderOf (getBankFile()) && StoredFiles::replaceWithData (getBankFile(), data, (size_t) size);
    return loadBank() && written;
}

juce::StringArray ProgramBank::getFactoryProgramNames() const
{
    int size = 0;
    const auto* data = getNamedResource (factoryBankResource, size);
    juce::StringArray names;

    if (data == nullptr || size <= 0)
        return names;

    const auto* end = static_cast<const char*> (std::memchr (data, 0, (size_t) size));
    const auto length = end != nullptr ? (size_t) (end - data) : (size_t) size;
    const auto document = StoredFiles::parseXml (juce::String::fromUTF8 (data, (int) length));

    if (document == nullptr || ! isRootTag (*document))
        return names;

    for (auto* program : document->getChildIterator())
        if (program->getTagName() == xmlNames().programTag)
            names.add (program->getStringAttribute (xmlNames().name));

    return names;
}

juce::String ProgramBank::getBankAsXmlText() const
{
    const auto document = StoredFiles::parseXmlFile (getBankFile());
    return document != nullptr ? StoredFiles::toXmlText (*document) : juce::String();
}

bool ProgramBank::editBankFile (const std::function<bool (juce::XmlElement& document)>& edit)
{
    const auto document = StoredFiles::parseXmlFile (getBankFile());

    if (document == nullptr || ! isRootTag (*document) || ! edit (*document))
        return false;

    if (! writeBankDocument (*document))
        return false;

    loadBank();
    return true;
}

bool ProgramBank::swapPrograms (int indexA, int indexB)
{
    return editBankFile ([this, indexA, indexB] (juce::XmlElement& document)
    {
        auto* programA = findProgramElement (document, indexA);
        auto* programB = findProgramElement (document, indexB);

        if (programA == nullptr || programB == nullptr)
            return false;

        const auto idA = programs.getReference (indexA).programID;
        const auto idB = programs.getReference (indexB).programID;
        programA->setAttribute (xmlNames().id, idB);
        programB->setAttribute (xmlNames().id, idA);
        return true;
    });
}

bool ProgramBank::deleteProgram (int index)
{
    const bool deleted = editBankFile ([this, index] (juce::XmlElement& document)
    {
        auto* program = findProgramElement (document, index);

        if (program == nullptr)
            return false;

        document.removeChildElement (program, true);
        return true;
    });

    if (deleted && programs.isEmpty())
    {
        resetParametersToDefaults();
        storeCurrentAsProgram (defaultProgramName);
    }

    return deleted;
}

bool ProgramBank::setProgramAttribute (int index, const juce::String& attributeName, const juce::String& value)
{
    if (! juce::XmlElement::isValidXmlName (attributeName))
        return false;

    return editBankFile ([this, index, &attributeName, &value] (juce::XmlElement& document)
    {
        auto* program = findProgramElement (document, index);

        if (program == nullptr)
            return false;

        program->setAttribute (attributeName, value);
        return true;
    });
}

bool ProgramBank::setProgramChangeNumbers (bool enabled)
{
    return editBankFile ([enabled] (juce::XmlElement& document)
    {
        int counter = 0;

        for (auto* program : document.getChildIterator())
        {
            if (program->getTagName() != xmlNames().programTag)
                continue;

            // Past 128 programs every further one shares the last number.
            program->setAttribute (xmlNames().programChange, enabled ? juce::jmin (counter, highestProgramChange) : -1);
            counter = juce::jmin (counter + 1, highestProgramChange);
        }

        return true;
    });
}

int ProgramBank::getNextFreeProgramId() const
{
    if (programs.isEmpty())
        return 0;

    juce::int64 largest = std::numeric_limits<int>::min();

    for (const auto& entry : programs)
        largest = juce::jmax (largest, (juce::int64) entry.programID);

    // An ID at the very top of the range (only from a file made elsewhere)
    // cannot be followed; the new program then shares it.
    return (int) juce::jmin (largest + 1, (juce::int64) std::numeric_limits<int>::max());
}

juce::String ProgramBank::getProgramName (int index) const
{
    if (programs.isEmpty())
        return notLoadedName;

    if (index < programs.size())
        return index >= 0 ? programs.getReference (index).name : juce::String();

    return emptyProgramName;
}

juce::String ProgramBank::getCurrentProgramName() const
{
    if (programs.isEmpty())
        return notLoadedName;

    const int current = currentProgramIndex.load();
    return juce::isPositiveAndBelow (current, programs.size())
               ? programs.getReference (current).name
               : juce::String();
}

//==============================================================================
bool ProgramBank::refusedSinceStateLoad()
{
    // A host restoring its state often selects its stored program number right
    // after; that must not overwrite the restored values. Each refusal moves
    // the window on.
    const auto now = juce::Time::currentTimeMillis();

    if (now - lastStateLoadTime.load() < programChangeBlockMs)
    {
        lastStateLoadTime.store (now);
        return true;
    }

    return false;
}

bool ProgramBank::applyProgram (int index)
{
    if (refusedSinceStateLoad())
        return false;

    const auto bank = getBankFile();
    juce::MemoryBlock content;

    if (! bank.existsAsFile() || ! bank.loadFileAsData (content))
        return false;

    // A file in the bank's own form holds each parameter once per program.
    if (const auto read = readNormalisedShared (content, rootTag))
    {
        if (! juce::isPositiveAndBelow (index, programs.size()))
            return false;

        const auto programID = programs.getReference (index).programID;

        for (size_t i = 0; i < read->values.size(); ++i)
        {
            if (read->programs.getReference ((int) i).programID == programID)
            {
                applyValues (read->values[i]);
                currentProgramIndex = index;
                return true;
            }
        }

        return false;
    }

    const auto document = StoredFiles::parseXmlData (content.getData(), content.getSize());

    if (document == nullptr || ! isRootTag (*document))
        return false;

    const auto* program = findProgramElement (*document, index);

    if (program == nullptr)
        return false;

    ProgramXml::applyParameterElements (*program, parameters, isParameterLocked);
    currentProgramIndex = index;
    return true;
}

void ProgramBank::publishLoadedPrograms()
{
    auto set = std::make_unique<PublishedPrograms::Set> ((size_t) programs.size());

    for (int i = 0; i < programs.size(); ++i)
    {
        auto& program = (*set)[(size_t) i];
        program.programID = programs.getReference (i).programID;
        program.programChange = programs.getReference (i).programChange;

        // Like the file, answer with the first program carrying this ID.
        int source = 0;
        while (programs.getReference (source).programID != program.programID)
            ++source;

        if ((size_t) source < loadedValues.size())
            program.values = loadedValues[(size_t) source];
        else
            program.values.fill (notStored);
    }

    published.publish (std::move (set));
}

bool ProgramBank::applyPublished (const PublishedPrograms::Set& set, int index)
{
    // The 100 ms window is tested first, as for a program read from the file.
    if (refusedSinceStateLoad() || ! juce::isPositiveAndBelow (index, (int) set.size()))
        return false;

    applyValues (set[(size_t) index].values);
    currentProgramIndex = index;
    return true;
}

bool ProgramBank::applyLoadedProgram (int index)
{
    return published.read ([this, index] (const PublishedPrograms::Set& set) { return applyPublished (set, index); });
}


juce::String ProgramBank::applyProgramXml (const juce::String& xmlText)
{
    const auto document = StoredFiles::parseXml (xmlText);

    if (document == nullptr || ! isRootTag (*document))
        return {};

    const juce::XmlElement* program = nullptr;

    for (auto* child : document->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (xmlNames().programTag))
        {
            program = child;
            break;
        }
    }

    if (program == nullptr)
        return {};

    const auto programIndex = program->getIntAttribute (xmlNames().programIndex, 0);

    if (juce::isPositiveAndBelow (programIndex, programs.size()))
        currentProgramIndex = programIndex;

    // Host state and imports set locked parameters too.
    ProgramXml::applyParameterElements (*program, parameters);
    return program->getStringAttribute (xmlNames().name);
}

bool ProgramBank::applyStateXml (const juce::String& xmlText)
{
    lastStateLoadTime.store (juce::Time::currentTimeMillis());
    return applyProgramXml (xmlText).isNotEmpty();
}

juce::String ProgramBank::getProgramAsXml (int index)
{
    loadBank();

    const auto entry = juce::isPositiveAndBelow (index, programs.size()) ? programs.getReference (index)
                                                                        : ProgramEntry();

    juce::XmlElement document (rootTag);
    auto* program = new juce::XmlElement (xmlNames().programTag);
    addProgramAttributes (*program, entry, 0, entry.programChange);
    program->setAttribute (xmlNames().programIndex, -1);
    addParameterElements (*program, entry);
    document.addChildElement (program);

    return StoredFiles::toXmlText (document);
}

juce::String ProgramBank::getStateAsXml() const
{
    return ProgramXml::buildStateXml (parameters, getCurrentProgramName(), currentProgramIndex.load());
}

int ProgramBank::storeCurrentAsProgram (const juce::String& name)
{
    if (! makeBackupCopy())
        return -1;

    auto document = StoredFiles::parseXmlFile (getBankFile());

    if (document == nullptr)
        document = std::make_unique<juce::XmlElement> (rootTag);

    // A document of another kind is not ours to add to.
    if (! isRootTag (*document))
        return -1;

    const auto& names = xmlNames();
    juce::XmlElement* program = nullptr;

    for (auto* child : document->getChildIterator())
    {
        if (child->getStringAttribute (names.name) == name)
        {
            program = child;
            break;
        }
    }

    const bool overwriting = program != nullptr;
    const int storedId = overwriting ? program->getIntAttribute (names.id) : getNextFreeProgramId();

    if (! overwriting)
    {
        program = new juce::XmlElement (names.programTag);
        program->setAttribute (names.id, storedId);
        program->setAttribute (names.name, name);
        program->setAttribute (names.description, juce::String());
        program->setAttribute (names.favorite, "0");
        program->setAttribute (names.programChange, -1);
        document->addChildElement (program);
    }

    for (auto* parameter : parameters)
    {
        const auto id = ProgramXml::parameterIdOf (*parameter);

        if (id.isEmpty())
            continue;

        juce::XmlElement* element = nullptr;

        for (auto* child : program->getChildIterator())
        {
            if (child->getStringAttribute (names.id) == id)
            {
                element = child;
                break;
            }
        }

        if (element == nullptr)
        {
            element = new juce::XmlElement (names.parameterTag);
            element->setAttribute (names.id, id);
            program->addChildElement (element);
        }

        element->setAttribute (names.value, (double) parameter->getValue());
    }

    if (! writeBankDocument (*document))
        return -1;

    loadBank();

    // The stored program's place after the reload's sort by ID.
    for (int index = 0; index < programs.size(); ++index)
        if (programs.getReference (index).programID == storedId)
            return index;

    return overwriting ? currentProgramIndex.load() : programs.size() - 1;
}

void ProgramBank::resetParametersToDefaults()
{
    // The new program's rows are the table in index order, so a live
    // parameter's row is found at its own index.
    const auto defaults = createNewProgram();

    for (auto* parameter : parameters)
    {
        const auto row = parameter->getParameterIndex();

        if (! juce::isPositiveAndBelow (row, defaults.parameters.size()))
            continue;

        const auto& definition = defaults.parameters.getReference (row);
        ProgramXml::setAndNotify (*parameter, (definition.defaultValue - definition.minValue)
                                                  / (definition.maxValue - definition.minValue));
    }
}

ProgramEntry ProgramBank::createNewProgram() const
{
    ProgramEntry entry;
    entry.programID = getNextFreeProgramId();
    entry.name = "NEW PROGRAM";
    entry.description = "New empty program";
    entry.favorite = false;
    entry.programChange = -1;
    entry.parameters.addArray (parameterDefinitions, numParameters);
    return entry;
}
