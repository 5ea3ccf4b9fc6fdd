#include "editor/online/CloudManager.h"

CloudManager::CloudManager (const juce::String& deviceId)
    : session (deviceId)
{
    setOpaque (true);

    uploadForm.onClose = [this] { fadeOut(); };
    uploadForm.onUpload = [this] (juce::String userName, juce::String fileName, juce::String description)
    {
        juce::Component::unfocusAllComponents();
        session.upload (userName, fileName, description);
    };

    downloadList.onClose = [this] { fadeOut(); };
    downloadList.onDownload = [this] (int fileId, const juce::String& fileName) { session.confirmDownload (fileId, fileName); };
    downloadList.onDelete = [this] (int fileId, const juce::String& fileName)
    { session.confirmDelete (fileId, fileName); };

    addChildComponent (uploadForm);
    addChildComponent (downloadList);

    connectSession();
}

CloudManager::~CloudManager()
{
    // The session's hooks point into this panel; nothing calls them once it goes.
    session.showDialog = nullptr;
    session.showUploadView = nullptr;
    session.showListView = nullptr;
    session.fadeIn = nullptr;
    session.fadeOut = nullptr;
    session.lockUserName = nullptr;
    session.clearUploadFields = nullptr;
    session.onDownload = nullptr;
}

void CloudManager::connectSession()
{
    session.showDialog = [this] (int type, const juce::String& title, const juce::String& text, std::function<void (bool)> onClose)
    {
        if (dialog != nullptr)
            dialog->show (type, title, text, std::move (onClose));
    };

    session.showUploadView = [this] (const juce::String& fileName)
    {
        downloadList.setVisible (false);
        uploadForm.setFileName (fileName);
        uploadForm.setVisible (true);
    };

    session.showListView = [this]
    {
        uploadForm.setVisible (false);
        downloadList.setVisible (true);
    };

    session.fadeIn = [this] { fadeIn(); };
    session.fadeOut = [this] { fadeOut(); };
    session.lockUserName = [this] (const juce::String& userName) { uploadForm.lockUserName (userName); };
    session.clearUploadFields = [this] { uploadForm.clearFileNameAndDescription(); };

    session.onDownload = [this] (const CloudDownload& file)
    {
        if (onDownload != nullptr)
            onDownload (file);
    };
}

void CloudManager::showUploadForm (int fileType, const juce::String& defaultFileName, const juce::String& data)
{
    uploadForm.setHeading (CloudSession::uploadHeadingFor (fileType));
    session.showUploadForm (fileType, defaultFileName, data);
}

void CloudManager::showDownloadList (int fileType)
{
    downloadList.setHeading (CloudSession::listHeadingFor (fileType));
    session.showDownloadList (fileType);
}

void CloudManager::addReservedNames (const juce::StringArray& names, const juce::String& message)
{
    session.addReservedNames (names, message);
}

void CloudManager::fadeIn()
{
    juce::Desktop::getInstance().getAnimator().fadeIn (this, fadeMs);
    toFront (true);
}

void CloudManager::fadeOut()
{
    // Every way of closing the panel comes here: what it still waits for is
    // of no use any more, and must not show itself over the editor later.
    session.cancelRequests();
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMs);
}

void CloudManager::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF000000));
}

void CloudManager::resized()
{
    uploadForm.setBounds (getLocalBounds());
    downloadList.setBounds (getLocalBounds());
}
