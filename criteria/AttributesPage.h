#pragma once
// The search window's Attributes page: the attribute rule, the eleven
// attribute boxes it applies to, a link that hides hidden and system items,
// and the boxes that leave out folders or files.

#include <array>
#include <cstdint>
#include <optional>

#include <QWidget>

#include "core/TreeData.h"
#include "criteria/LinkLabel.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace trawlex {

class TDriveFormHost;
struct TDescriptionInput;
struct TSearchSettings;

class TAttributesPage : public QWidget {
    Q_OBJECT

public:
    TAttributesPage(TDriveFormHost& aHost, QWidget* aParent);

    // The record's attribute rule, attribute mask and the two boxes that leave
    // out folders or files. Showing runs the boxes' rules, so a box that
    // cannot be ticked with the other one is greyed.
    void ShowSettings(const TSearchSettings& aSettings);
    void GrabSettings(TSearchSettings& aSettings) const;
    void DescribeSettings(TDescriptionInput& aInput) const;

    // The rule as stored in a search record. A rule outside the seven the list
    // offers is kept as given (and shown as "[all items]", which is how the
    // search reads it) until the user chooses another.
    void SetAttrChoice(int aChoice);
    int AttrChoice() const;

    // The boxes are usable only when the rule is not "[all items]".
    void cbAttrChoiceChange();
    // Ticks exactly the boxes whose bits are set in the low 32 bits of aMask.
    void SetAttributeBoxes(std::int64_t aMask);
    // The bits of the ticked boxes; 0 when none is ticked.
    std::int64_t GetAttributeMask() const;
    void AttrChange();
    // Hides hidden and system items.
    void cbNoHiddenSystemClick();
    // Folders and files cannot both be left out.
    void cbIgnoreFoldersClick();
    void cbIgnoreFilesClick();

private:
    // The page's controls, each named as its object.
    QLabel* lAttrChoice;
    QComboBox* cbAttrChoice;
    QCheckBox* cbAttrArchive;
    QCheckBox* cbAttrHidden;
    QCheckBox* cbAttrReadOnly;
    QCheckBox* cbAttrSystem;
    QCheckBox* cbAttrCompressed;
    QCheckBox* cbAttrEncrypted;
    QCheckBox* cbAttrNotIndexed;
    QCheckBox* cbAttrOffline;
    QCheckBox* cbAttrReparse;
    QCheckBox* cbAttrSparse;
    QCheckBox* cbAttrTemp;
    TLinkLabel* cbNoHiddenSystem;
    QCheckBox* cbIgnoreFolders;
    QCheckBox* cbIgnoreFiles;

    // The eleven boxes in page order, with the attribute bit of each.
    struct TAttributeBox {
        QCheckBox* Box;
        std::uint32_t Mask;
    };
    TDriveFormHost& FHost;
    std::array<TAttributeBox, 11> FBoxes;
    // A stored rule outside the list's range.
    std::optional<int> FOtherChoice;
    bool FSettingChoice = false;
};

} // namespace trawlex
