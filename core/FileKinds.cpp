#include "core/FileKinds.h"

#include <exception>

#include <QStringList>

#include "core/FileUtils.h"
#include "core/LineFiles.h"
#include "core/LineFormat.h"
#include "core/StringList.h"

namespace trawlex {

namespace {

struct TDefaultKind {
    const char16_t* Name;
    const char16_t* Ext;
};

// As shipped (unsorted where they are, and not normalised), the documents
// kind with the common Linux text formats after the shipped list.
const TDefaultKind DefaultKindTexts[] = {
    {u"Documents (Word Processing, Spreadsheets, etc.)",
     u".123,.3ds,.aca,.ai,.apr,.apx,.asc,.asd,.asp,.aw,.awm,.bal,.bpc,.cad,.ch3,.ch4,.chi,.cht,.cmk,"
     u".cpp,.csg,.cvs,.db2,.db3,.dbf,.dfd,.dfm,.dif,.doc,.docx,.dot,.dox,.dtp,.dw2,.dwg,.epd,.epi,.erd,"
     u".erm,.eth,.evy,.ewd,.fh3,.fh4,.fm,.fm1,.fm3,.fw,.fw2,.fw3,.giw,.gs1,.htm,.html,.hwd,.imp,.ioc,"
     u".iwa,.iwp,.jnt,.jw,.jzz,.lcw,.lss,.lwd,.lwp,.mcd,.mdb,.mdl,.met,.ml3,.mm,.mpp,.msg,.mss,.msw,"
     u".myp,.nb,.np,.obd,.obt,.oli,.opw,.p65,.pb1,.pcw,.pdd,.pdw,.pfc,.pfs,.pj,.pjx,.pl1,.pln,.pm3,"
     u".pm4,.pm5,.pot,.pow,.ppp,.pps,.ppt,.pr2,.pr3,.pre,.prs,.psd,.pub,.pw,.pwp,.qbw,.qxd,.rpl,.rtf,"
     u".sam,.sbd,.scf,.sch,.scx,.sh3,.shw,.spw,.stx,.tbk,.tdb,.tif,.tiff,.tlp,.txt,.vc,.vcx,.vdr,.vsd,"
     u".vue,.vw,.wb2,.wdb,.wg1,.wg2,.wk1,.wk3,.wk4,.wk5,.wkb,.wke,.wkq,.wks,.wmc,.wp,.wp5,.wp6,.wpd,"
     u".wps,.wq1,.wr1,.wri,.wrk,.ws,.ws2,.wsd,.wst,.wxp,.xl*,.xls,.xlt,.xwp,.xy,.xy3,.xyw"
     // The text, markup, data and source files of a Linux system, so that a
     // search for text finds them without "Scan all file kinds".
     u",.odt,.ods,.odp,.md,.markdown,.rst,.adoc,.org,.tex,.log,.csv,.tsv,.json,.yaml,.yml,.toml,.ini,.conf,"
     u".cfg,.desktop,.service,.py,.sh,.bash,.zsh,.c,.h,.hpp,.hh,.hxx,.cc,.cxx,.rs,.go,.java,.kt,.ts,.rb,.pl,"
     u".pm,.lua,.sql,.cmake,.mk,.diff,.patch"},
    {u"Music",
     u".aac,.acp,.aif,.aiff,.amf,.amr,.asf,.au,.awb,.cda,.dfs,.dss,.far,.la1,.lar,.lavs,.lmsff,.lqt,"
     u".m3u,.m4a,.m4p,.mid,.midi,.mp1,.mp2,.mp3,.mpga,.mus,.okt,.p16,.pls,.psm,.ra,.ram,.rax,.rm,.rmi,"
     u".rmj,.rmp,.rms,.rmvb,.rmx,.rvx,.s3m,.snd,.sng,.stm,.ub,.ult,.uw,.voc,.wav,.wax,.wma,.xm,.xmi,"
     u".xpl"},
    {u"Pictures and Photos",
     u".3ds,.a11,.ai,.ani,.anm,.art,.b&w,.b_w,.b1n,.b8,.bga,.bit,.bld,.bm,.bmp,.cdf,.cdr,.cgm,.cmp,"
     u".cps,.cvs,.dcx,.dib,.dip,.dkb,.dw2,.dwg,.eps,.fh3,.fh4,.fit,.flc,.fli,.gcd,.gif,.gl,.gsd,.hrf,"
     u".hs2,.hsi,.iax,.ica,.icb,.jas,.jff,.jpc,.jpeg,.jpg,.jtf,.lbm,.mpt,.msp,.nc,.neo,.pct,.pcx,.pda,"
     u".pdd,.pds,.pgm,.pic,.pix,.png,.ppm,.ps,.psd,.pse,.qdv,.rgb,.rif,.rip,.rix,.rl4,.rl8,.sg1,.tif,"
     u".tiff,.van,.vda,.vdr,.vue,.w,.wmf,.xbm,.xif,.xpm"},
    {u"Video", u".3g2,.3gp,.asf,.asx,.avi,.awm,.cmv,.divx,.m1v,.m2v,.m4e,.mmm,.mov,.mp2,.mp4,.mpa,.mpe,.mpeg,"
               u".mpg,.mps,.mpv,.mpv2,.mwf,.qt,.ram,.rmm,.rsml,.rv,.smi,.smil,.ssm,.vue,.wm,.wmv,.wmx,.wvx"},
    // Linux programs after the Windows ones: scripts, images and installers.
    {u"Programs", u".bat,.com,.dll,.exe,.js,.cmd,.wsh,.wsf,.sh,.AppImage,.desktop,.run,.bin,.py,.pl"},
    {u"Web Documents", u".htm,.html,.shtm,.shtml,.css,.xml,.xsl,.xslt,.asp,.cfm,.cfml,.php,.phtml,.js,.vbs"},
};

TFileKindList CreateDefaultFileKinds() {
    TFileKindList list;
    for (const TDefaultKind& kind : DefaultKindTexts)
        list.AddNew(QString::fromUtf16(kind.Name), QString::fromUtf16(kind.Ext));
    return list;
}

// The kinds file: two lines per kind, in list order.
const TLineLayout<TFileKind>& KindLayout() {
    static const TLineLayout<TFileKind> layout = {
        {[](const TFileKind& k) { return k.Name(); },
         [](const QString& text, TFileKind& k) {
             k.SetName(text);
             return true;
         },
         {},
         {}},
        {[](const TFileKind& k) { return k.Ext(); },
         [](const QString& text, TFileKind& k) {
             k.SetExt(text);
             return true;
         },
         {},
         {}},
    };
    return layout;
}

// Case-blind for A to Z only, as kind names and extension texts are compared.
bool SameTextAscii(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    const auto fold = [](char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a[i].unicode()) != fold(b[i].unicode()))
            return false;
    return true;
}

} // namespace

bool TFileKind::Equal(const TFileKind& kind) const {
    return SameTextAscii(FName, kind.FName) && SameTextAscii(FExt, kind.FExt);
}

TFileKindList::TFileKindList(const TFileKindList& other) {
    FItems.reserve(other.FItems.size());
    for (const auto& kind : other.FItems)
        FItems.push_back(kind->Clone());
}

TFileKindList& TFileKindList::operator=(const TFileKindList& other) {
    if (this != &other) {
        TFileKindList copy(other);
        FItems = std::move(copy.FItems);
    }
    return *this;
}

TFileKind* TFileKindList::AddNew(const QString& name, const QString& ext) {
    FItems.push_back(std::make_unique<TFileKind>(name, ext));
    return FItems.back().get();
}

bool TFileKindList::Delete(int index) {
    if (index < 0 || index >= Count())
        return false;
    FItems.erase(FItems.begin() + index);
    return true;
}

QString TFileKindList::GetExtByName(const QString& name) const {
    for (const auto& kind : FItems)
        if (kind->Name().compare(name, Qt::CaseInsensitive) == 0)
            return kind->Ext();
    return QString();
}

bool TFileKindList::Equal(const TFileKindList& list) const {
    if (Count() != list.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->Equal(*list.Items(i)))
            return false;
    return true;
}

const TFileKindList& DefaultFileKinds() {
    static const TFileKindList defaults = CreateDefaultFileKinds();
    return defaults;
}

const QString& DocumentsKindName() {
    static const QString name = DefaultFileKinds().Count() > 0 ? DefaultFileKinds()[0]->Name() : QString();
    return name;
}

bool LoadFileKinds(const QString& fileName, TFileKindList* list, QString* keptAs) {
    if (keptAs)
        keptAs->clear();
    if (!list)
        return false;
    if (FileExists(fileName) && GetSizeOfFile(fileName) != 0) {
        QStringList lines;
        // A final kind without all its lines is dropped.
        const qsizetype size = qsizetype(KindLayout().size());
        QString aside;
        if (ReadOwnLineFile(fileName, lines, &aside)) {
            for (qsizetype i = 0; i + size <= lines.size(); i += size) {
                TFileKind kind;
                ReadLayout(KindLayout(), lines, i, kind);
                list->AddNew(kind.Name(), kind.Ext());
            }
            return true;
        }
        // A file that could not be read was kept aside (the save would
        // replace it by what was read: nothing): the defaults stand in.
        if (!aside.isEmpty()) {
            if (keptAs)
                *keptAs = aside;
            return ResetFileKinds(list);
        }
        // It is still there: it counts as present, not replaced by the defaults.
        return true;
    }
    return ResetFileKinds(list);
}

bool ResetFileKinds(TFileKindList* list) {
    if (!list)
        return false;
    try {
        *list = DefaultFileKinds();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SaveFileKinds(const QString& fileName, const TFileKindList* list) {
    static const TFileKindList empty;
    if (!list)
        list = &empty;
    if (DefaultFileKinds().Equal(*list)) {
        // A failure to delete leaves the old file, which still reads back.
        if (FileExists(fileName)) {
            QString errorText;
            DeleteFileAndReport(fileName, errorText);
        }
        return true;
    }
    QStringList lines;
    lines.reserve(list->Count() * qsizetype(KindLayout().size()));
    for (int i = 0; i < list->Count(); ++i)
        WriteLayout(KindLayout(), *list->Items(i), lines);
    return WriteLineFile(fileName, lines);
}

QString NormalizeExtensionList(const QString& value) {
    // Sorted and case-blind while splitting, so that of items equal but for
    // case only the first survives.
    TStringList list = TStringList::SortedList(false);
    list.SetCommaText(value);
    list.SetSorted(false);
    int i = 0;
    while (i < list.Count()) {
        const QString item = list[i];
        if (item.isEmpty()) {
            list.Delete(i);
        } else if (item.startsWith(u'.')) {
            ++i;
        } else {
            const QString dotted = u'.' + item;
            if (list.IndexOf(dotted) >= 0) {
                list.Delete(i);
            } else {
                list.SetString(i, dotted);
                ++i;
            }
        }
    }
    list.Sort();
    return list.CommaText();
}

} // namespace trawlex
