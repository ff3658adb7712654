#pragma once
// The "Saved search settings" dialog: the default folder of search shortcuts.

#include <functional>

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace trawlex {

inline const QString SSelectShortcutFolder = QStringLiteral("Select the default folder to save your searches:");
inline const QString SearchesSubfolder = QStringLiteral("Searches/");

class TfSavedSearchSettings : public QDialog {
    Q_OBJECT

public:
    using THelpRequest = std::function<void(int aContext)>;
    // Asks for a folder starting at the given one; empty when cancelled.
    using TFolderChooser = std::function<QString(QWidget* aParent, const QString& aCaption, const QString& aStart)>;

    // aSettingsFileName: where an empty edit points (its folder + "Searches/").
    TfSavedSearchSettings(THelpRequest aHelp, QWidget* aParent = nullptr);

    void SetSettingsFileName(const QString& aFileName) { FSettingsFileName = aFileName; }
    void SetFolderChooser(TFolderChooser aChooser) { FChooser = std::move(aChooser); }

    void TntFormShow();
    void bSelectFolderClick();
    void bHelpClick();

    QLineEdit* eDefaultSaveSearchFolder;
    QPushButton* bSelectFolder;
    QPushButton* bHelp;
    QPushButton* bSave;
    QPushButton* bCancel;

protected:
    void showEvent(QShowEvent* aEvent) override;

private:
    THelpRequest FHelp;
    TFolderChooser FChooser;
    QString FSettingsFileName;
};

} // namespace trawlex
