#include "editor/online/CloudDownloadList.h"

#include "editor/online/CloudHeading.h"
#include "editor/online/CloudIconButton.h"

namespace
{
constexpr int rowHeight = 32;
constexpr int headerHeight = 20;
constexpr int singleRowSelection = 1;
constexpr int fileNameColumnWidth = 500;
constexpr int userColumnWidth = 250;
constexpr int dateColumnWidth = 200;

constexpr float waitingFontHeight = 26.0f;
constexpr float emptyListFontHeight = 22.0f;
constexpr float detailsFontHeight = 14.0f;
const juce::Colour panelBlack { 0xFF000000 };
const juce::Colour waitingColour { 0xFFFFFFFF };
const juce::Colour detailsColour { 0xFFD0D0D0 };
const juce::Colour emptyListColour { 0xFFFFFFFF };

constexpr float closeAlpha = 0.75f;
}

CloudDownloadList::CloudDownloadList (CloudFileList& listToShow)
    : fileList (listToShow)
{
    setOpaque (true);

    styleCloudHeading (heading);
    addAndMakeVisible (heading);

    table.setMobileStyle (true);
    table.setRowHeight (rowHeight);
    table.setHeaderHeight (headerHeight);
    table.setSelectionMode (singleRowSelection);
    table.setReadOnly (true);
    table.addColumn ("File Name", fileNameColumnWidth, false, {}, true);
    table.addColumn ("User", userColumnWidth, false, {}, true);
    table.addColumn ("Date", dateColumnWidth, false, {}, true);

    table.onCellText = [this] (int column, int row) { return fileList.getCellText (column, row); };
    table.onSelectionChanged = [this] (int row) { fileList.showDetails (row); };
    table.onRowDoubleClicked = [this] (int) { download(); };
    addChildComponent (table);

    // Over the table's empty rows; clicks go through to the table.
    emptyListNote.setText (CloudFileList::emptyListText, juce::dontSendNotification);
    emptyListNote.setFont (juce::Font (emptyListFontHeight));
    emptyListNote.setColour (juce::Label::textColourId, emptyListColour);
    emptyListNote.setJustificationType (juce::Justification::centred);
    emptyListNote.setInterceptsMouseClicks (false, false);
    addChildComponent (emptyListNote);

    details.setFont (juce::Font (detailsFontHeight));
    details.setColour (juce::Label::textColourId, detailsColour);
    details.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (details);

    deleteButton = makeCloudIconButton ("btnCloudDelete", "delete_w128.png", 1.0f, "Delete the selected file from the Cloud");
    deleteButton->onClick = [this]
    { if (onDelete != nullptr) onDelete (fileList.selectedFileId, fileList.selectedFileName); };
    addChildComponent (*deleteButton);

    downloadButton = makeCloudIconButton ("btnCloudDownload", "download_w128.png", 1.0f, "Download the selected file");
    downloadButton->onClick = [this] { download(); };
    addChildComponent (*downloadButton);

    closeButton = makeCloudIconButton ("btnCloudClose", "cancel_w128.png", closeAlpha, "Close");
    closeButton->onClick = [this] { if (onClose != nullptr) onClose(); };
    addAndMakeVisible (*closeButton);

    fileList.onChanged = [this] { showFileList(); };
    showFileList();
}

CloudDownloadList::~CloudDownloadList()
{
    fileList.onChanged = nullptr;
}

void CloudDownloadList::setHeading (const juce::String& text)
{
    heading.setText (text, juce::dontSendNotification);
}

void CloudDownloadList::download()
{
    if (onDownload != nullptr)
        onDownload (fileList.selectedFileId, fileList.selectedFileName);
}

void CloudDownloadList::showFileList()
{
    // Refilling the table drops its selection; a change of the selection
    // itself keeps the rows as they are.
    if (fileList.entriesVersion != shownEntriesVersion)
    {
        shownEntriesVersion = fileList.entriesVersion;
        table.setNumRows ((int) fileList.entries.size());
        table.repaint();
    }

    table.setVisible (fileList.tableVisible);
    emptyListNote.setVisible (fileList.tableVisible && fileList.emptyListNoteVisible);
    details.setText (fileList.detailsText, juce::dontSendNotification);
    deleteButton->setVisible (fileList.deleteButtonVisible);
    downloadButton->setVisible (fileList.downloadButtonVisible);
}

void CloudDownloadList::paint (juce::Graphics& g)
{
    g.fillAll (panelBlack);
    g.setColour (waitingColour);
    g.setFont (juce::Font (waitingFontHeight));
    g.drawText (waitingText, getLocalBounds(), juce::Justification::centred, true);
}

void CloudDownloadList::resized()
{
    const int w = getWidth(), h = getHeight();

    heading.setBounds (cloudHeadingArea (w));
    table.setBounds (0, cloudHeadingArea (w).getBottom() + cloudHeadingGap, w - 60, h - 60 - cloudHeadingArea (w).getBottom() - cloudHeadingGap);
    emptyListNote.setBounds (table.getBounds().withTrimmedTop (headerHeight));
    details.setBounds (5, h - 55, w - 190, 50);
    deleteButton->setBounds (w - 180, h - 55, 50, 50);
    downloadButton->setBounds (w - 120, h - 55, 50, 50);
    closeButton->setBounds (w - 45, 5, 40, 40);
}
