#include "editor/online/CloudDownload.h"

#include "editor/online/CloudRequests.h"
#include "parameters/ProgramBank.h"
#include "parameters/ProgramXml.h"
#include "parameters/StoredFiles.h"

CloudDownload CloudDownload::read (int type, const juce::String& sent)
{
    CloudDownload file;
    file.fileType = type;
    file.data = sent;

    if (sent.isEmpty())
        return file;

    file.text = decodeCloudData (sent);

    // A script is only placed in a tab.
    if (type == cloudScript || file.text.isEmpty())
        return file;

    file.document = StoredFiles::parseXml (file.text);

    // A single-program document of the bank's kind, read as the bank reads
    // one, before it replaces the sound.
    if (type == cloudProgram && file.document != nullptr
        && (! file.document->getTagName().equalsIgnoreCase (ProgramXml::rootTag)
            || ProgramBank::readProgramEntries (*file.document).isEmpty()))
        file.document.reset();

    return file;
}
