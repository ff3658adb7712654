/*
 * Builds the Attributes page and moves its state between the controls, a TSearchSettings record
 * and a TDescriptionInput. The combo's index is used directly as an EAttribsChoice value. A stored
 * rule outside that range is held in FOtherChoice: it survives being shown by SetAttrChoice, which
 * raises FSettingChoice, but any other index change or user pick drops it. Every control change
 * ends in FHost.UpdateDescription, and the attribute boxes are usable only while the rule is not
 * the first entry.
 */
#include "criteria/AttributesPage.h"

#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/SearchSettings.h"
#include "criteria/DriveFormHost.h"
#include "criteria/LinkLabel.h"
#include "criteria/logic/SearchDescription.h"

namespace trawlex {

namespace {

// Seven rules, 0 through EAttrsNotExact (6), map one-to-one onto combo indexes.
constexpr int AttrChoiceCount = EAttrsNotExact + 1;

// E.g. 6 is listed; 7 or -1 is not, and goes to FOtherChoice.
bool IsListedChoice(int aChoice) {
    return aChoice >= 0 && aChoice < AttrChoiceCount;
}

} // namespace

TAttributesPage::TAttributesPage(TDriveFormHost& aHost, QWidget* aParent) : QWidget(aParent), FHost(aHost) {
    lAttrChoice = new QLabel(QStringLiteral("Only sho&w items that"), this);
    cbAttrChoice = new QComboBox(this);
    cbAttrChoice->addItems(AttrChoiceTexts());
    cbAttrChoice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lAttrChoice->setBuddy(cbAttrChoice);

    cbAttrArchive = new QCheckBox(QStringLiteral("&Archive"), this);
    cbAttrHidden = new QCheckBox(QStringLiteral("&Hidden"), this);
    cbAttrReadOnly = new QCheckBox(QStringLiteral("&Read Only"), this);
    cbAttrSystem = new QCheckBox(QStringLiteral("S&ystem"), this);
    cbAttrCompressed = new QCheckBox(QStringLiteral("Co&mpressed (NTFS)"), this);
    cbAttrEncrypted = new QCheckBox(QStringLiteral("&Encrypted (NTFS)"), this);
    cbAttrNotIndexed = new QCheckBox(QStringLiteral("&Not Indexed (NTFS)"), this);
    cbAttrNotIndexed->setToolTip(QStringLiteral("Note: most files have this attribute"));
    cbAttrOffline = new QCheckBox(QStringLiteral("&Offline (NTFS)"), this);
    cbAttrReparse = new QCheckBox(QStringLiteral("Re&parse Point (NTFS)"), this);
    cbAttrSparse = new QCheckBox(QStringLiteral("Sparse Fi&le (NTFS)"), this);
    cbAttrTemp = new QCheckBox(QStringLiteral("Temporary (NT&FS)"), this);
    // Array order sets the grid placement (first four in column 0) and the tab order;
    // GetAttributeMask adds the masks, so each bit must appear only once.
    FBoxes = {{{cbAttrArchive, 0x20},
               {cbAttrHidden, 0x2},
               {cbAttrReadOnly, 0x1},
               {cbAttrSystem, 0x4},
               {cbAttrCompressed, 0x800},
               {cbAttrEncrypted, 0x4000},
               {cbAttrNotIndexed, 0x2000},
               {cbAttrOffline, 0x1000},
               {cbAttrReparse, 0x400},
               {cbAttrSparse, 0x200},
               {cbAttrTemp, 0x100}}};

    cbNoHiddenSystem = new TLinkLabel(QStringLiteral("Clic&k here to not show hidden or system files"), this);
    cbIgnoreFolders = new QCheckBox(QStringLiteral("Do not show fol&ders"), this);
    cbIgnoreFiles = new QCheckBox(QStringLiteral("Do not show f&iles"), this);
    const std::pair<QObject*, const char*> controls[] = {{lAttrChoice, "lAttrChoice"},
                                                         {cbAttrChoice, "cbAttrChoice"},
                                                         {cbAttrArchive, "cbAttrArchive"},
                                                         {cbAttrHidden, "cbAttrHidden"},
                                                         {cbAttrReadOnly, "cbAttrReadOnly"},
                                                         {cbAttrSystem, "cbAttrSystem"},
                                                         {cbAttrCompressed, "cbAttrCompressed"},
                                                         {cbAttrEncrypted, "cbAttrEncrypted"},
                                                         {cbAttrNotIndexed, "cbAttrNotIndexed"},
                                                         {cbAttrOffline, "cbAttrOffline"},
                                                         {cbAttrReparse, "cbAttrReparse"},
                                                         {cbAttrSparse, "cbAttrSparse"},
                                                         {cbAttrTemp, "cbAttrTemp"},
                                                         {cbNoHiddenSystem, "cbNoHiddenSystem"},
                                                         {cbIgnoreFolders, "cbIgnoreFolders"},
                                                         {cbIgnoreFiles, "cbIgnoreFiles"}};
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));

    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(lAttrChoice);
    choiceRow->addWidget(cbAttrChoice);
    choiceRow->addStretch(1);

    // The four common attributes in the first column, the file-system ones beside them.
    auto* boxes = new QGridLayout;
    boxes->setContentsMargins(16, 0, 0, 0);
    // E.g. i = 2 goes to row 2, column 0; i = 4 to row 0, column 1; i = 10 to row 6, column 1.
    for (std::size_t i = 0; i < FBoxes.size(); ++i) {
        const bool common = i < 4;
        boxes->addWidget(FBoxes[i].Box, common ? int(i) : int(i - 4), common ? 0 : 1);
    }
    // The empty third column takes the spare width, so the boxes stay packed to the left.
    boxes->setColumnStretch(2, 1);

    auto* page = new QVBoxLayout(this);
    page->addLayout(choiceRow);
    page->addLayout(boxes);
    page->addSpacing(8);
    page->addWidget(cbNoHiddenSystem);
    page->addSpacing(12);
    page->addWidget(cbIgnoreFolders);
    page->addWidget(cbIgnoreFiles);
    page->addStretch(1);

    // Tab runs from the rule through the boxes in array order, then to the link and the two ignore
    // boxes.
    QWidget* previous = cbAttrChoice;
    for (const TAttributeBox& b : FBoxes) {
        setTabOrder(previous, b.Box);
        previous = b.Box;
    }
    setTabOrder(previous, cbNoHiddenSystem);
    setTabOrder(cbNoHiddenSystem, cbIgnoreFolders);
    setTabOrder(cbIgnoreFolders, cbIgnoreFiles);

    // This signal fires for code and user changes alike; only SetAttrChoice raises FSettingChoice,
    // so a stored out-of-range rule survives being shown but any other index change drops it.
    connect(cbAttrChoice, &QComboBox::currentIndexChanged, this, [this] {
        // Any other choice replaces a stored rule the list does not offer.
        if (!FSettingChoice)
            FOtherChoice.reset();
        cbAttrChoiceChange();
    });
    // activated fires only on a user pick, and also when the picked entry is already current, so
    // re-picking the shown "[all items]" still drops a stored out-of-range rule.
    connect(cbAttrChoice, &QComboBox::activated, this, [this] { FOtherChoice.reset(); });
    for (const TAttributeBox& b : FBoxes)
        connect(b.Box, &QCheckBox::toggled, this, [this] { AttrChange(); });
    connect(cbNoHiddenSystem, &TLinkLabel::clicked, this, [this] { cbNoHiddenSystemClick(); });
    connect(cbIgnoreFolders, &QCheckBox::toggled, this, [this] { cbIgnoreFoldersClick(); });
    connect(cbIgnoreFiles, &QCheckBox::toggled, this, [this] { cbIgnoreFilesClick(); });

    // The combo already sits at 0 after addItems, so no change signal fires; the direct call sets
    // the boxes' initial disabled state.
    cbAttrChoice->setCurrentIndex(EAttrsDoNotCare);
    cbAttrChoiceChange();
}

void TAttributesPage::ShowSettings(const TSearchSettings& aSettings) {
    SetAttrChoice(int(aSettings.AttribsChoice));
    SetAttributeBoxes(aSettings.Attribs);
    // The enabled states are set here too, because toggled does not fire when a box keeps its
    // value.
    cbIgnoreFolders->setChecked(aSettings.IgnoreFolders);
    cbIgnoreFiles->setEnabled(!cbIgnoreFolders->isChecked());
    cbIgnoreFiles->setChecked(aSettings.IgnoreFiles);
    cbIgnoreFolders->setEnabled(!cbIgnoreFiles->isChecked());
}

void TAttributesPage::GrabSettings(TSearchSettings& aSettings) const {
    // AttrChoice returns a held out-of-range rule, so such a rule round-trips unchanged.
    aSettings.AttribsChoice = EAttribsChoice(AttrChoice());
    aSettings.Attribs = GetAttributeMask();
    aSettings.IgnoreFolders = cbIgnoreFolders->isChecked();
    aSettings.IgnoreFiles = cbIgnoreFiles->isChecked();
}

void TAttributesPage::DescribeSettings(TDescriptionInput& aInput) const {
    // The description uses the shown entry, so a held out-of-range rule is described as "[all
    // items]".
    aInput.AttrChoiceIndex = cbAttrChoice->currentIndex();
    aInput.AttrChoiceText = cbAttrChoice->currentText();
    aInput.AttributeMask = GetAttributeMask();
    aInput.IgnoreFolders = cbIgnoreFolders->isChecked();
    aInput.IgnoreFiles = cbIgnoreFiles->isChecked();
}

void TAttributesPage::SetAttrChoice(int aChoice) {
    FOtherChoice.reset();
    if (!IsListedChoice(aChoice))
        FOtherChoice = aChoice;
    const int index = IsListedChoice(aChoice) ? aChoice : int(EAttrsDoNotCare);
    if (cbAttrChoice->currentIndex() == index) {
        cbAttrChoiceChange(); // the boxes follow even when the index stays
    } else {
        // The guard keeps the index-change handler from clearing the FOtherChoice just set.
        FSettingChoice = true;
        cbAttrChoice->setCurrentIndex(index);
        FSettingChoice = false;
    }
}

int TAttributesPage::AttrChoice() const {
    return FOtherChoice.value_or(cbAttrChoice->currentIndex());
}

void TAttributesPage::cbAttrChoiceChange() {
    // Any rule but index 0 enables the boxes; disabled boxes keep their ticks, and
    // GetAttributeMask still reports them.
    const bool enabled = cbAttrChoice->currentIndex() > 0;
    for (const TAttributeBox& b : FBoxes)
        b.Box->setEnabled(enabled);
    FHost.UpdateDescription();
}

void TAttributesPage::SetAttributeBoxes(std::int64_t aMask) {
    // Casting through uint64 and then uint32 keeps the low 32 bits: aMask 0x100000002 ticks only
    // the 0x2 box.
    const auto low = std::uint32_t(std::uint64_t(aMask));
    for (const TAttributeBox& b : FBoxes)
        b.Box->setChecked((low & b.Mask) != 0);
    // Each setChecked that changes a box fires AttrChange; this call then refreshes the enabled
    // state and the description once more.
    cbAttrChoiceChange();
}

std::int64_t TAttributesPage::GetAttributeMask() const {
    std::int64_t mask = 0;
    // The masks are distinct bits, so adding equals OR: Archive 0x20 plus Hidden 0x2 gives 0x22.
    for (const TAttributeBox& b : FBoxes)
        if (b.Box->isChecked())
            mask += b.Mask;
    return mask;
}

void TAttributesPage::AttrChange() {
    FHost.UpdateDescription();
}

void TAttributesPage::cbNoHiddenSystemClick() {
    // Cleared explicitly because setCurrentIndex clears it only when the index actually changes.
    FOtherChoice.reset();
    cbAttrChoice->setCurrentIndex(EAttrsMustNotHaveOneOf);
    const std::uint32_t hiddenOrSystem = 0x2 | 0x4;
    // Ticks exactly the Hidden and System boxes and unticks the rest, giving mask 0x6.
    for (const TAttributeBox& b : FBoxes)
        b.Box->setChecked((b.Mask & hiddenOrSystem) != 0);
    cbAttrChoiceChange();
    FHost.UpdateDescription();
}

void TAttributesPage::cbIgnoreFoldersClick() {
    // Ticking one ignore box greys the other, so the two cannot both be ticked from the page.
    cbIgnoreFiles->setEnabled(!cbIgnoreFolders->isChecked());
    FHost.UpdateDescription();
}

void TAttributesPage::cbIgnoreFilesClick() {
    cbIgnoreFolders->setEnabled(!cbIgnoreFiles->isChecked());
    FHost.UpdateDescription();
}

} // namespace trawlex
