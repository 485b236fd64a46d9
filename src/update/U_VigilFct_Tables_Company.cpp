// The company table: the many ways makers write their names, brought to the one the update service knows.
#include <string>

#include "update/U_VigilFct_Tables.h"
#include "update/U_VigilFct_Text.h"
#include "update/U_VigilFct_VersionText_Files.h"

namespace blanq {

namespace rules {

namespace {

// Turns the company text of one file into a single agreed spelling, or into an empty text when it
// names no maker. The public functions at the end lead to NormaliseCompanyNameWith, which tidies
// the raw text with Opening, fills a RuleContext with the file's names and its product name, runs
// the rule table over the text and finishes with Closing. The table depends on order, since each
// row works on what the rows above it left. The small functions before the table are tests and
// results for rows that need more than a key and a fixed text. The table is built once and shared
// by later calls, so whatever differs from file to file has to travel in the RuleContext.
constexpr On P{Subject::Product};
// Without the extension, so a B row matches a program and its side files alike: a key "tool"
// begins both tool.exe and tool.dll.
constexpr On B{Subject::BaseName};
// With the extension. Rows 282 and 283 use it because their keys name one particular library,
// extension included, which the base name could not tell apart.
constexpr On N{Subject::FileName};
// The whole normalised path, folders included. Row 190 uses it so that a folder name can identify
// the maker when the product name does not.
constexpr On Path{Subject::Path};

constexpr std::string_view kRegistered = "®";
// The text breaks off right after "by", and row 148 compares it with the whole value. The cut
// therefore has to stay exactly as it is; a value that runs on past this point is not emptied by
// that row.
constexpr std::string_view kCreativeCommonsText =
    "Creative Commons License \"by-nc-sa 3.0\", this program is freeware under Creative Commons License \"by";
// The two spellings have the same length and differ just in the case of four letters, so the
// replacement has to compare case exactly to tell them apart.
constexpr std::string_view kGDataUpper = "G DATA";
constexpr std::string_view kGDataMixed = "G Data";

// Opening and closing steps.
constexpr char kCarriageReturn = '\r';
// A text that is nothing but this counts as no company at all. A dash inside a name is left alone
// by this step.
constexpr std::string_view kDash = "-";
// Tried in this order, once each. "Author: Original author: Maker" loses both, while "Original
// author: Author: Maker" keeps "Author: Maker", because the shorter prefix has already had its
// turn.
constexpr std::string_view kAuthorPrefixes[] = {"Author: ", "Original author: "};
// Its length, 7, is also the distance after which WithoutTrailingAddress starts to look for a
// space, whichever marker it was given.
constexpr std::string_view kUrlScheme = "http://";
constexpr std::string_view kUrlHost = "www.";
constexpr std::string_view kLlcDotted = "L.L.C.";
constexpr std::string_view kLlc = "LLC";
// Marks that are left hanging when something behind them was cut off. The closing bracket is
// missing on purpose of the loop that uses it, so "Maker (UK)" stays whole, and so is the full
// stop, so "Maker Inc." keeps its own.
constexpr std::string_view kTrailingPunctuation = "-,;([";
// Compared with the whole value, ASCII case ignored: "company" is emptied, "Company of Makers" is
// not. The single full stop needs its own entry because it is not among the trailing marks
// stripped before.
constexpr std::string_view kPlaceholderNames[] = {"TODO:", "Company", "none", "."};
// Looked for as the first character alone. "$(Maker)" is dropped as a whole, while "Maker $1"
// stays.
constexpr char kUnexpandedVariable = '$';

// Row 28 runs this without a test, on whatever value has arrived. It stands early so that the many
// later rows which compare a whole text or its end see "Maker" and not "Maker®". The signature
// matters: a function that returns a string becomes a rule's result, one that returns bool becomes
// its test.
std::string WithoutRegisteredSuffix(const RuleContext&, const std::string& value) {
    return RemoveSuffixText(value, kRegistered);
}

// "Maker <address>" keeps the maker.
std::string TextBeforeAngle(const RuleContext&, const std::string& value) { return TrimText(TextBefore(value, "<")); }

// Row 207 runs this on each value that reaches it, and the rest of the text is kept. A fixed
// result would throw away what stands around the name, such as a legal form.
std::string WithGDataMixedCase(const RuleContext&, const std::string& value) {
    // The last argument asks for an exact comparison, so spellings other than the all-capital one
    // pass through unchanged.
    return ReplaceAllText(value, kGDataUpper, kGDataMixed, false);
}

// A result function, because the company is joined from two constants and a fixed result can name
// just one text. The incoming value is ignored, so anything that stood around the site name is
// lost.
std::string ConsultingCompany(const RuleContext&, const std::string&) {
    return std::string(names::kConsultingMakerSiteName) + std::string(names::kConsultingSuffix);
}

// "ICQ, Inc." and the like: the comma goes.
constexpr std::string_view kCommaInc = ", inc.";
// Row 145 has already settled values that begin with the name and a comma, so what this test still
// finds has other text in front, as in "Maker ICQ, Inc.".
bool IcqWithCommaInc(const RuleContext&, std::string_view value) {
    // The length test leaves at least one character before the ending. IcqInc relies on that when
    // it subtracts the ending's length, as an unsigned subtraction would wrap on a shorter text.
    return value.size() > kCommaInc.size() && ContainsText("icq", value) && EndsText(value, kCommaInc);
}
std::string IcqInc(const RuleContext&, const std::string& value) {
    // For "Maker ICQ, Inc." the length is 15 and the ending takes 6, so the first 9 characters,
    // "Maker ICQ", stay and " Inc." is added. The ending is written anew, so its capital letter no
    // longer depends on how the file spelt it.
    return TrimText(LeftText(value, static_cast<int>(value.size() - kCommaInc.size()))) + " Inc.";
}

// "*VSO?SOFTWARE*", ASCII case ignored: exactly one character stands between the two words ("VSO Software",
// "VSO-Software"), so "VSOSoftware" does not match.
bool MatchesVsoPattern(const RuleContext&, std::string_view value) {
    // Both words must stay in lower case, since they are compared with a lowered copy of the
    // value.
    constexpr std::string_view kFirst = "vso";
    constexpr std::string_view kSecond = "software";
    const std::string lower = LowerCaseAscii(value);
    // Each occurrence of the first word is tried, not just the first one. In "vso vso software"
    // the hit at 0 fails and the hit at 4 matches. Moving on by one character is enough to make
    // the loop end.
    for (std::size_t at = lower.find(kFirst); at != std::string::npos; at = lower.find(kFirst, at + 1)) {
        // The extra 1 is the single character between the words. In "vso software" the first word
        // is at 0, so the second must begin at 4.
        const std::size_t second = at + kFirst.size() + 1;
        // The length test comes first because compare throws when its start lies beyond the end of
        // the text, as it would for a plain "vso" with start 4 and length 3. It also rejects
        // "vsosoftware": 4 + 8 is 12, but the text has 11 characters.
        if (second + kSecond.size() <= lower.size() && lower.compare(second, kSecond.size(), kSecond) == 0) return true;
    }
    return false;
}

// An Adobe AIR application names its maker in its descriptor's copyright.
bool HasAirDescriptor(const RuleContext& context, std::string_view) {
    // The test looks at the file's folder and ignores the value. That would replace good names
    // too, so row 374 carries IfEmpty and uses the descriptor just for files that are still
    // without a company.
    return FileBesideExists(context.file, kAirDescriptor);
}
std::string AirCopyright(const RuleContext& context, const std::string& value) {
    // The folder already ends with its delimiter, so the descriptor's relative name can be
    // appended directly.
    const auto lines = versiontext::ReadTextLines(context.file.folder + std::string(kAirDescriptor));
    return lines ? GetXmlTagValue("copyright", *lines) : value;
}

// Moving a row can change results. Row 197 cuts a text that ends with an author's name down to
// that name, and row 198 then needs the value to equal it. IfEmpty rows fill gaps, so a row that
// empties the value early, such as row 76, lets later ones supply a maker from the product name.
// Rows 375 to 382 stand after the last IfEmpty row, so what they empty stays empty. A product test
// without IfEmpty replaces a company that is already there. When a row is inserted, the numbers on
// the rows below it shift.
const std::vector<Rule>& BuildCompanyRules() {
    // Rows are tried in this order; every tenth carries its number, counted from 1, so a row can be named.
    static const std::vector<Rule> rules = {
        Rule(Starts("The UPX Team")),
        Rule(Has("ring IT-Consulting"), "Thuring IT-Consulting"),
        Rule(Starts("Activision")),
        Rule(Has("Bentley Systems"), "Bentley Systems, Inc."),
        Rule(Has("3Dconnexion")),
        Rule(Has("winaero"), "WinAero"),
        Rule(Starts("Astonsoft")),
        Rule(Has("Audacity Team"), "The Audacity Team"),
        Rule(Has("Audacity Team"), "The Audacity Team"),
        Rule(P.Starts("Inside ") || P.Is("Inside"), "Playdead").IfEmpty(),
        Rule(Starts("Dell "), "Dell Inc."),  // row 11
        Rule(Is("Dell"), "Dell Inc."),
        Rule(Starts("ELAN Microelectronic"), "ELAN Microelectronics Corp."),
        Rule(Starts("Conexant Systems"), "Conexant Systems, Inc."),
        Rule(P.Is("zenmap"), "nMap Team").IfEmpty(),
        Rule(P.Is("exiftool"), names::kExifToolAuthor).IfEmpty(),
        Rule(P.Is("ZAM"), "Zemana Ltd."),
        Rule(P.Is("Zemana AntiMalware"), "Zemana Ltd."),
        Rule(Starts("Red Gate Software Ltd")),
        Rule(Has("LG Electronics")),
        Rule(Starts(names::kTwoAuthorsStart), names::kTwoAuthorsFull),  // row 21
        Rule(Starts("flux Software LLC"), "f.lux Software LLC"),
        Rule(Starts("Ritlabs")),
        Rule(Starts(names::kAuthorAfterRitlabs)),
        Rule(Starts("MindGems"), "MindGems, Inc."),
        Rule(P.Has("SRWare Iron"), "SRWare"),
        Rule(Starts("Tracker Software "), "Tracker Software Products Ltd.\""),
        Rule(WithoutRegisteredSuffix),
        Rule(Starts("Yubico ")),
        Rule(P.Starts("Yubico "), "Yubico"),
        Rule(Starts("Xerox ")),  // row 31
        Rule(Starts("Fuji Xerox"), "Xerox"),
        Rule(Starts("Micro-Star INT"), "MSI"),
        Rule(Starts("MSI Co"), "MSI"),
        Rule(Starts("CodeTwo ")),
        Rule(P.Starts("mRemoteNG"), "mRemoteNG Dev Team"),
        Rule(Starts("Geek Un"), "Geek Uninstaller"),
        Rule(Starts(names::kXYplorerMakerSite), "Cologne Code Company"),
        Rule(Starts("Slysoft"), "RedFox"),
        Rule(Starts("Wargaming"), names::kWargamingSiteName),
        Rule(Starts("Plex "), "Plex, Inc."),  // row 41
        Rule(Has(names::kSurnameAuthorSurname), names::kSurnameAuthorFullName),
        Rule(Has("Eassos Technology"), "Eassos Technology Co., Ltd."),
        Rule(Starts("Dell ")),
        Rule(Starts("Dell,")),
        Rule(Ends(" Dell")),
        Rule(Has("Mathworks"), "The MathWorks, Inc."),
        Rule(Starts("Curse, Inc"), "Curse, Inc."),
        Rule(Starts("Dashlane"), "Dashlane, Inc."),
        Rule(Is(names::kFirstUmlautAuthor), names::kFirstUmlautAuthorPlain),
        Rule(Starts("WonderFox ")),  // row 51
        Rule(Starts("Rovio "), "Rovio Entertainment Ltd."),
        Rule(Has("CHENGDU YIWO"), "CHENGDU YIWO Tech Development Co., Ltd"),
        Rule(Starts("Bitvise")),
        Rule(Starts("Free Time")),
        Rule(Starts("Acronis ")),
        Rule(Starts("Code Sector"), "Code Sector Inc."),
        Rule(Is(names::kSecondUmlautAuthor), names::kSecondUmlautAuthorPlain),
        Rule(Starts("ActiveState")),
        Rule(Starts("Maxis,")),
        Rule(Starts("Free Software Foundation"), ToEmpty),  // row 61
        Rule(Is("Open Source Community"), ToEmpty),
        Rule(Is("Open Source"), ToEmpty),
        Rule(Starts("Dassault Systèmes")),
        Rule(Starts("SINOVO "), "SINOVO GmbH & Co. KG"),
        Rule(Starts("Huawei")),
        Rule(Starts("Olympus ")),
        Rule(Is("Olympus")),
        Rule(Starts("Steamcore"), names::kSteamcoreSiteName),
        Rule(Has(names::kConsultingMakerSiteName), ConsultingCompany),
        Rule(P.Is("TOR Browser"), "Tor Project"),  // row 71
        Rule(Is("Mortal Universe"), "Esumsoft"),
        Rule(Is("R&S EDV-Beratung, Hannover"), "Buhl Tax Service, Hannover"),
        Rule(Has(names::kAuthorAfterBuhl)),
        Rule(P.Starts("NAPS2"), "NAPS2 Team"),
        Rule(Is("companyname"), ToEmpty),
        Rule(Starts("Handbrake"), "Handbrake Team"),
        Rule(Starts("Autodesk")),
        Rule(Starts(names::kBrowserProjectSiteStart), names::kBrowserProjectSite),
        Rule(Starts("Brother ") || Is("Brother"), "Brother Industries, Ltd."),
        Rule(P.Starts("PhotoScape"), "Mooii Tech").IfEmpty(),  // row 81
        Rule(Has(names::kVolumeToolAuthorGivenStart) && Has(names::kVolumeToolAuthorSurname), names::kVolumeToolAuthor),
        Rule(Starts("Online Media Technologies"), "Online Media Technologies Ltd."),
        Rule(Starts("CyberGhost"), "CyberGhost S.R.L."),
        Rule(P.Starts("HeidiSQL"), names::kHeidiSqlAuthor),
        Rule(Starts("Sysprogs"), names::kSysprogsSiteName),
        Rule(Starts("Dolby Lab"), "Dolby Laboratories Inc."),
        Rule(Has("Dolby Laboratories"), "Dolby Laboratories Inc."),
        Rule(Is("Dolby"), "Dolby Laboratories Inc."),
        Rule(Starts("tencent"), "Tencent"),
        Rule(Has("Indigo Rose Corporation")),  // row 91
        Rule(Starts("LucasArts")),
        Rule(Starts("Lucasfilm"), "LucasArts"),
        Rule(Has("Maxtho"), "Maxthon International ltd."),
        Rule(Has(names::kTitledAuthor)),
        Rule(Has("Applian Technologies"), "Applian Technologies, Inc."),
        Rule(Starts("Koyote"), "Koyote Soft"),
        Rule(Starts("Citrix"), "Citrix Systems, Inc."),
        Rule(P.Has("Citrix"), "Citrix Systems, Inc.").IfEmpty(),
        Rule(Has("Panda Security"), "Panda Security, S.L."),
        Rule(Has("FreeFileSync")),  // row 101
        Rule(Has("Schneider") && Has("Electric"), "Schneider Electric"),
        Rule(Has("Schneider") && Has("Automation"), "Schneider Electric"),
        Rule(P.Has("ConfigFox"), "ConfigFox Team").IfEmpty(),
        Rule(Starts("Corel "), "Corel Corporation"),
        Rule(Starts("Corel,"), "Corel Corporation"),
        Rule(Starts("Pixelab"), "Pixelab, Inc."),
        Rule(Starts("7-PDF")),
        Rule(Has(names::kTortoiseGitSite), "TortoiseGit Team"),
        Rule(Has("tortoisegit") && P.Has("tortoisegit"), "TortoiseGit Team"),
        Rule(Has(names::kTortoiseSvnSite), "TortoiseSVN Team"),  // row 111
        Rule(Has("tortoisesvn") && P.Has("tortoisesvn"), "TortoiseSVN Team"),
        Rule(Starts("Tomtom ")),
        Rule(Has("Bandisoft")),
        Rule(Starts("AT&T")),
        Rule(Starts("Qualcomm")),
        Rule(Starts(names::kAuthorAfterQualcomm)),
        Rule(P.Has("Hotspot Shield"), "AnchorFree Inc.").IfEmpty(),
        Rule(Ends(">") && HasCase("<"), TextBeforeAngle),
        Rule(Starts("BioWare")),
        Rule(Starts("WildTangent"), "WildTangent, Inc."),  // row 121
        Rule(Starts("IOBit")),
        Rule(Starts("TODO:"), ToEmpty),
        Rule(Starts("Yandex")),
        Rule(P.Has("Punto Switcher"), "Yandex"),
        Rule(Starts(names::kPseudonymAfterYandex)),
        Rule(Is("GnuWin32 <"), "GnuWin32"),
        Rule(Is(names::kGnuCompanyWithSite), names::kGnuSiteName),
        Rule(Starts("netgear"), "NETGEAR"),
        Rule(P.Starts("netgear"), "NETGEAR").IfEmpty(),
        Rule(Starts("Valve"), "Valve Corporation"),  // row 131
        Rule(Starts("SoftPerfect")),
        Rule(Is("NTeWORKS"), "NGWIN"),
        Rule(Has(names::kWinDirStatAuthorSurname), "WinDirStats Team"),
        Rule(P.Has("WinDirStats"), "WinDirStats Team"),
        Rule(Has("Epson")),
        Rule(P.Has("Epson"), "Epson").IfEmpty(),
        Rule(Has("Sophos Group"), "Sophos Limited"),
        Rule(Starts("Sophos "), "Sophos Limited"),
        Rule(Has(names::kPseudonymAfterSophos)),
        Rule(Starts("JetBrains ")),  // row 141
        Rule(Starts("JetBrains,")),
        Rule(Starts("Intuit "), "Intuit, Inc."),
        Rule(Starts("Intuit,"), "Intuit, Inc."),
        Rule(Starts("ICQ,"), "ICQ Inc."),
        Rule(Is("ICQ"), "ICQ Inc."),
        Rule(Starts("CM & V"), "CM&V Hackbart"),
        Rule(Is(kCreativeCommonsText), ToEmpty),
        Rule(Starts("Anvsoft")),
        Rule(Starts("Audible") && Has("inc"), "Audible Inc."),
        Rule(Starts(names::kAmazonSiteName), "Amazon"),  // row 151
        Rule(Starts("Amazon ")),
        Rule(Starts("Geek Uninstaller")),
        Rule(Starts("Glarysoft"), "Glarysoft Ltd"),
        Rule(P.Starts("doPDF") || P.Starts("novaPDF"), "Softland"),
        Rule(Starts("Garmin"), "GARMIN Corp."),
        Rule(Starts("Insoft LLC"), "Performix LLC"),
        Rule(Starts("Ruiware")),
        Rule(Starts("BlueStack Systems"), "BlueStack Systems, Inc."),
        Rule(Has("Akademische Arbeitsgemeinschaft Verlag")),
        Rule(Has("XBMC"), "Team XBMC"),  // row 161
        Rule(Starts("Check Point Software"), "Check Point Software Technologies LTD"),
        Rule(Starts("AVAST Software")),
        Rule(Starts("Almico Software")),
        Rule(Starts("Foxit"), "Foxit Software Inc."),
        Rule(Has("Foxit Software"), "Foxit Software Inc."),
        Rule(Starts("DT Soft"), "Disc Soft Ltd"),
        Rule(Starts("Graphisoft ")),
        Rule(Starts("AOMEI"), "AOMEI Technology Co., Ltd."),
        Rule(Starts("Daum "), "Daum Kakao"),
        Rule(Is("Daum"), "Daum Kakao"),  // row 171
        Rule(Is("Kakao"), "Daum Kakao"),
        Rule(P.Has("FileHippo"), names::kFileHippoSiteName).IfEmpty(),
        Rule(Has("Qihu 360"), "Qihu 360 Software Co., Ltd."),
        Rule(Has(names::kQihooFirstSite), "Qihu 360 Software Co., Ltd."),
        Rule(Has(names::kQihooSecondSite), "Qihu 360 Software Co., Ltd."),
        Rule(P.Has("360 Total Security"), "Qihu 360 Software Co., Ltd.").IfEmpty(),
        Rule(Has("Razer "), "Razer Inc."),
        Rule(Starts("Neuber Software")),
        Rule(Has(names::kSiteAuthorGivenName) && Has(names::kSiteAuthorSurname), names::kSiteAuthorCredit),
        Rule(Starts("Futuremark")),  // row 181
        Rule(Starts("Gretech"), "Gretech Corp."),
        Rule(Starts(names::kKMPlayerMakerSite), "PandoraTV"),
        Rule(P.Starts("The KMPlayer"), "PandoraTV"),
        Rule(Starts("<A>lthammer <I>nteractive <M>ultimedia")),
        Rule(Starts("Sony")),
        Rule(Starts(names::kUtilityMakerSiteName)),
        Rule(P.Starts("AutoHotkey"), names::kAutoHotkeyMaintainer).IfEmpty(),
        Rule(P.Starts("Adblock Plus"), "Adblock Plus"),
        Rule(Is("CopyRight©") && (P.Has("SystemCare") || Path.Has("IOBIT")), "IOBit"),
        Rule(Starts("PlotSoft"), "PlotSoft LLC"),  // row 191
        Rule(Starts("AppWork UG"), "AppWork GmbH"),
        Rule(Has("SUPERAntiSpyware")),
        Rule(P.Starts("adwcleaner") && (Cond(ValueIsEmpty) || Has("autoit")), "Malwarebytes"),
        Rule(Ends("Tonec Inc.")),
        Rule(Is("PhotoFiltre"), names::kPhotoFiltreAuthor),
        Rule(Ends(names::kPuttyAuthor)),
        Rule(P.Has("kitty") && Is(names::kPuttyAuthor), "Kitty Team"),
        Rule(P.Starts("jv16 powertools"), "Macecraft Software"),
        Rule(Starts(names::kAuthorAfterJv16)),
        Rule(Starts("Stardock"), "Stardock Corporation"),  // row 201
        Rule(Starts("AVG Technologies"), "AVG Technologies CZ, s.r.o."),
        Rule(Is("AVG"), "AVG Technologies CZ, s.r.o."),
        Rule(P.Starts("OpenOffice") && Starts("Apache"), kOpenOfficeSiteName),
        Rule(Starts("SANDBOXIE"), "Sandboxie Holdings, LLC"),
        Rule(Starts("8PECX") || P.Starts("Cyberfox"), "8PECX Studios"),
        Rule(WithGDataMixedCase),
        Rule(P.Starts("GraphStudioNext"), names::kGraphStudioNextAuthor),
        Rule(Is("FreeTime"), "Free Time"),
        Rule(P.Starts("FlashFXP"), "OpenSight Software, LLC"),
        Rule(Is("FranmoSoftware"), "Franmo Software"),  // row 211
        Rule(P.Starts("Waterfox"), "Waterfox Project"),
        Rule(Starts("Firetrust"), "Firetrust Ltd"),
        Rule(Starts("Burnaware")),
        Rule(Ends(names::kFoobarAuthorSurname) && P.Has("foobar"), names::kFoobarAuthor),
        Rule(Starts("TOSHIBA ")),
        Rule(Starts(names::kEraserAuthorWithStop), "The Eraser Project"),
        Rule(P.Starts("Songr"), "Songr"),
        Rule(Starts("DVD Video Soft"), "DVDVideoSoft Ltd."),
        Rule(Starts("Digital Wave Ltd"), "DVDVideoSoft Ltd."),
        Rule(Starts("DVDVideoSoft"), "DVDVideoSoft Ltd."),  // row 221
        Rule(HasCase("DVDVideoSoft L"), "DVDVideoSoft Ltd."),
        Rule(Starts("2BrightSparks")),
        Rule(Starts("PDFForge")),
        Rule(P.Has("fiddler"), names::kFiddlerAuthorAndOwner),
        Rule(P.Starts("Greenshot"), "Greenshot"),
        Rule(Starts("Cerious Software"), "Cerious Software Inc."),
        Rule(P.Starts("MeGui"), "MeGUI Team"),
        Rule(Has("microsoft"), "Microsoft"),
        Rule(P.Has(".Windows"), "Microsoft").IfEmpty(),
        Rule(Starts("Cyberlink")),  // row 231
        Rule(Starts("Canon "), "Canon Inc."),
        Rule(Has(" canon "), "Canon Inc."),
        Rule(P.Has("Sketchup"), "Trimble Navigation Limited"),
        Rule(Has("Auslogics")),
        Rule(Is("Aus?logics"), "Auslogics"),
        Rule(Starts("ATI Tech"), "Advanced Micro Devices, Inc."),
        Rule(Starts("AMD"), "Advanced Micro Devices, Inc."),
        Rule(Starts("Advance Micro Devices"), "Advanced Micro Devices, Inc."),
        Rule(Starts("Advanced Micro Devices"), "Advanced Micro Devices, Inc."),
        Rule(Starts("dtsearch"), "dtSearch Corp."),  // row 241
        Rule(Starts("nvidia"), "NVIDIA"),
        Rule(Starts("Western Digital")),
        Rule(Starts("Intel(")),
        Rule(Starts("Intel") && Has("corporation"), "Intel"),
        Rule(Starts("Intel ")),
        Rule(Is("intel"), "Intel"),
        Rule(StartsCase("Broadcom")),
        Rule(StartsCase("Acer")),
        Rule(HasCase("Symantec")),
        Rule(HasCase("Dritek"), "Dritek System Inc."),  // row 251
        Rule(IsCase("DTS"), "DTS, Inc"),
        Rule(HasCase("Realtek")),
        Rule(HasCase("Skype Technologies")),
        Rule(P.Starts("Google Drive"), "Google Inc.").IfEmpty(),
        Rule(HasCase("Google"), "Google Inc."),
        Rule(HasCase(names::kVirtualDubAuthor)),
        Rule(P.HasCase("VirtualDub"), names::kVirtualDubAuthor),
        Rule(HasCase("Stardock Software")),
        Rule(HasCase("Bitsum"), "Bitsum Technologies"),
        Rule(HasCase(names::kAuthorAfterBitsum)),  // row 261
        Rule(Starts("shbox")),
        Rule(Starts("Sonic Solutions"), "Rovi Corporation"),
        Rule(P.Is("JavaRa"), "SingularLabs"),
        Rule(Starts("Hewlett-Packard")),
        Rule(IsCase("HP"), "Hewlett-Packard"),
        Rule(IsCase("HP Inc"), "Hewlett-Packard"),
        Rule(IsCase("HP Inc."), "Hewlett-Packard"),
        Rule(Starts("HP Development Company"), "Hewlett-Packard"),
        Rule(Starts("Lenovo")),
        Rule(Has(" Lenovo ")),  // row 271
        Rule(Starts("Nitro PDF Software"), "Nitro PDF"),
        Rule(Starts("Electronic Arts")),
        Rule(Has("Creative") && Has("Technology"), "Creative Technology Ltd"),
        Rule(Starts("Logitech"), "Logitech, Inc."),
        Rule(P.IsCase("PSPad"), names::kPsPadAuthor),
        Rule(P.StartsCase("BSPlayer"), "The BSPlayer Team"),
        Rule(B.Starts("unlocker"), names::kUnlockerAuthor).IfEmpty(),
        Rule(B.Starts("gimp"), "The GIMP Team").IfEmpty(),
        Rule(Has("GIMP Development Team"), "The GIMP Team"),
        Rule(B.Starts("ff_vfw"), "The FFDShow Team").IfEmpty(),  // row 281
        Rule(N.Starts("ffdshow.ax"), "The FFDShow Team"),
        Rule(N.Starts("xvidvfw.dll"), "Xvid Team"),
        Rule(B.Starts("launchy"), "The Launchy Team").IfEmpty(),
        Rule(IcqWithCommaInc, IcqInc),
        Rule(IsCase("the VideoLAN Team"), "VideoLAN Team"),
        Rule(IsCase("VideoLAN"), "VideoLAN Team"),
        Rule(MatchesVsoPattern, "VSO Software"),
        Rule(Has("Macromedia, Inc."), "Adobe Systems, Inc."),
        Rule(Has("Adobe Systems"), "Adobe Systems, Inc."),
        Rule(Starts("Adobe system"), "Adobe Systems, Inc."),  // row 291
        Rule(IsCase(names::kMozillaSiteName), "Mozilla Foundation"),
        Rule(IsCase("Mozilla Corporation"), "Mozilla Foundation"),
        Rule(IsCase("Mozilla Messaging"), "Mozilla Foundation"),
        Rule(IsCase("Mozilla"), "Mozilla Foundation"),
        Rule(P.Has("Seamonkey") && Has("Mozilla"), "Seamonkey Project"),
        Rule(IsCase(names::kGlarysoftSiteName), "Glarysoft Ltd"),
        Rule(IsCase("Siber Systems Inc."), "Siber Systems"),
        Rule(IsCase("Lavasoft AB"), "Lavasoft"),
        Rule(IsCase("Lavasoft Sweden"), "Lavasoft"),
        Rule(Starts("DivX "), "DivX, Inc."),  // row 301
        Rule(Starts("DivX,"), "DivX, Inc."),
        Rule(Starts("DivXNetworks"), "DivX, Inc."),
        Rule(Has("DivX, LLC"), "DivX, Inc."),
        Rule(B.Starts("songbird") && Has("mozilla"), "POTI, Inc."),
        Rule(IsCase("Zone Labs, LLC"), "Check Point Software Technologies LTD"),
        Rule(IsCase("Check Point Software Technologies"), "Check Point Software Technologies LTD"),
        Rule(Has("Winzip Computing")),
        Rule(Has("Nico Mak Computing"), "Winzip Computing"),
        Rule(Has("ACD Systems")),
        Rule(Has(names::kMpcHcAddress), "MPC-HC Team"),  // row 311
        Rule(Has("obvious") && Has("idea"), "ObviousIdea"),
        Rule(IsCase("Foxit Software"), "Foxit Corporation"),
        Rule(IsCase("Foxit Software Company"), "Foxit Corporation"),
        Rule(IsCase("Sun Microsystems"), "Oracle"),
        Rule(IsCase("Sun Microsystems, Inc."), "Oracle"),
        Rule(IsCase("Oracle Corporation"), "Oracle"),
        Rule(IsCase("Nullsoft"), "Nullsoft, Inc."),
        Rule(Has("Kaspersky Lab")),
        Rule(IsCase("Nero AG"), "Ahead Software AG"),
        Rule(Is("Ahead software"), "Ahead Software AG"),  // row 321
        Rule(Is("ahead software gmbh, karlsbad"), "Ahead Software AG"),
        Rule(Is("Ahead Software AG and its licensors"), "Ahead Software AG"),
        Rule(P.Has("Nero StartSmart "), "Ahead Software AG"),
        Rule(Starts("Bitdefender"), "BitDefender"),
        Rule(IsCase(names::kWinMergeAuthorAndCompany), names::kWinMergeSite),
        Rule(IsCase("Apple Computer, Inc."), "Apple Inc."),
        Rule(IsCase("Apple, Inc."), "Apple Inc."),
        Rule(IsCase("FirebirdSQL Project"), "Firebird Project"),
        Rule(IsCase("The Firebird Project"), "Firebird Project"),
        Rule(IsCase(names::kSandboxieAuthorPseudonym), "SANDBOXIE L.T.D"),  // row 331
        Rule(StartsCase("Evernote Corp.")),
        Rule(StartsCase("Tracker Software Products"), "Tracker Software Products Ltd."),
        Rule(IsCase("IZSoftware"), names::kIzArcAuthor),
        Rule(HasCase("Safer") && HasCase("Networking"), "Safer Networking Limited"),
        Rule(IsCase("C. Ghisler & Co."), "Ghisler Software GmbH"),
        Rule(IsCase("TuneUp Software GmbH"), "TuneUp Software"),
        Rule(IsCase("ashampoo"), "Ashampoo"),
        Rule(Has("ashampoo "), "Ashampoo"),
        Rule(IsCase("Gretech Corporation"), "Gretech Corp."),
        Rule(Has("samsung "), "Samsung"),  // row 341
        Rule(HasCase("DT Soft Ltd")),
        Rule(Has("COMODO Security Solutions"), "COMODO"),
        Rule(HasCase("J. River, Inc."), "JRiver, Inc."),
        Rule(Starts("IPSwitch"), "Ipswitch, Inc."),
        Rule(P.IsCase("BlueGriffon"), names::kBlueGriffonSiteName),
        Rule(P.Has("rainmeter"), names::kRainmeterAuthorPseudonym),
        Rule(HasCase("Synaptics"), "Synaptics, Inc."),
        Rule(HasCase("BitTorrent Inc."), "BitTorrent, Inc."),
        Rule(HasCase("UpdateStar"), "UpdateStar GmbH"),
        Rule(HasCase("InstallBuilders"), "InstallBuilders Company"),  // row 351
        Rule(Has("wondershare"), "Wondershare"),
        Rule(Has("uniblue"), "Uniblue"),
        Rule(Has("avira"), "Avira GmbH"),
        Rule(Has("gfi software"), "GFI Software Ltd."),
        Rule(Has("avanquest"), "Avanquest Software"),
        Rule(Has("Solveig M"), "Solveig Multimedia"),
        Rule(Has("pdfforge"), "PDFForge"),
        Rule(Has("paragon"), "Paragon Software Group"),
        Rule(Has("kingsoft"), "Kingsoft Corporation"),
        Rule(Has("malwarebytes"), "Malwarebytes"),  // row 361
        Rule(Has("emsi soft"), "Emsisoft"),
        Rule(Has("emsisoft"), "Emsisoft"),
        Rule(Has("abbyy"), "ABBYY"),
        Rule(Has(names::kLowerCaseAuthor), names::kCapitalisedAuthor),
        Rule(Has(names::kLowerCaseAuthorPseudonym), names::kCapitalisedAuthor),
        Rule(StartsCase("KMP M"), "KMP Media"),
        Rule(Has("FFMPEG") && Has(names::kFfmpegAuthor), names::kFfmpegAuthor),
        Rule(Has(names::kAuthorAkaPseudonym)),
        Rule(P.Has("Prevent Restore") && (Has("PrivacyRoot") || Cond(ValueIsEmpty)), "PrivacyRoot"),
        Rule(Starts("AgileBits ")),  // row 371
        Rule(Starts("ASUS ")),
        Rule(Starts("ASUSTeK")),
        Rule(HasAirDescriptor, AirCopyright).IfEmpty(),
        Rule(Is("GNU"), ToEmpty),
        Rule(Is("See GPL licence"), ToEmpty),
        Rule(Is("See GPL license"), ToEmpty),
        Rule(Is("GNU GPL License"), ToEmpty),
        Rule(Is("Gnu General Public License (GPL, Copyleft)"), ToEmpty),
        Rule(Is("GNU General Public License"), ToEmpty),
        Rule(Is("GNU General Public License v2"), ToEmpty),  // row 381
        Rule(Has("GNU GPL"), ToEmpty),
    };
    // The table is a function-local static: it is built on the first call, even if several threads
    // arrive together, and the reference stays valid until the program ends. Its rules keep views
    // of their keys, so a key must be a literal or a constant that lives as long as the table.
    return rules;
}

// A web address at the end of a company text goes, with what separates it, when it starts late enough to leave a
// name before it and nothing but the address follows.
std::string WithoutTrailingAddress(std::string value, std::string_view marker, std::size_t minimumIndex) {
    // Finds the first occurrence and minds the case, so a marker in capitals is not seen as an
    // address.
    const std::size_t at = value.find(marker);
    // An address that starts too early is taken to be the name itself and is kept. With a minimum
    // of 5, "Acme " in front is just long enough, while "ABC " puts the marker at 4 and leaves the
    // text whole.
    if (at == std::string::npos || at < minimumIndex) return value;
    // The space is looked for from the seventh character after the marker's start, as for "http://".
    if (value.find(' ', at + kUrlScheme.size()) != std::string::npos) return value;
    // With "Maker, " before the marker, at is 7 and the cut leaves "Maker, ", trimmed to "Maker,".
    // The comma is not dealt with here; the punctuation loop in Closing takes it.
    return TrimText(value.substr(0, at));
}

// Prepares the raw text before the table sees it. Rows that compare the whole value or its
// beginning would miss on stray spaces or a second line, and IfEmpty rows act just when an
// unusable text has really become empty.
std::string Opening(std::string text) {
    // Keeps the first line of a text with several: "Maker\r\nAll rights reserved" becomes "Maker".
    // A line feed without a carriage return does not cut.
    const std::size_t cr = text.find(kCarriageReturn);
    if (cr != std::string::npos) text.erase(cr);
    text = TrimText(text);
    // Comes after the trim, so " - " is recognised as well. Clearing it here, before the table,
    // gives the IfEmpty rows their chance to name the maker.
    if (text == kDash) text.clear();
    return text;
}

// Tidies what the table leaves, whether a row set it or the file's own text came through. It runs
// after the table, so a value cleared here stays without a company; no IfEmpty row follows to fill
// it. The steps build on each other: prefixes, then addresses, then the legal form, then hanging
// punctuation, then the tests for texts that name nobody.
std::string Closing(std::string value) {
    for (const std::string_view prefix : kAuthorPrefixes) value = RemovePrefixText(value, prefix);
    value = WithoutTrailingAddress(std::move(value), kUrlScheme, 5);
    value = WithoutTrailingAddress(std::move(value), kUrlHost, 9);
    // Follows the address cut, which can bring the legal form to the end of the text. "Maker,
    // L.L.C." becomes "Maker, LLC"; the form is not touched in the middle of a name.
    if (EndsText(value, kLlcDotted)) value = RemoveSuffixText(value, kLlcDotted) + std::string(kLlc);
    // The size test has to come first, because the trim below can leave the text empty and back()
    // must not be called then. It also means a text of one mark is left as it is.
    while (value.size() > 1 && kTrailingPunctuation.find(value.back()) != std::string_view::npos) {
        value.pop_back();
        // Trimming inside the loop uncovers marks that stand behind a space: "Maker, (" becomes
        // "Maker,", and the next round makes it "Maker".
        value = TrimText(value);
    }
    // Must follow the punctuation loop, which turns "none," into "none" so that it can match here.
    // Once the value is cleared, the remaining entries no longer match, as none of them is empty.
    for (const std::string_view placeholder : kPlaceholderNames)
        if (SameTextAscii(value, placeholder)) value.clear();
    // The value may just have been cleared, and front() on an empty string is undefined, so the
    // empty test has to stand first.
    if (!value.empty() && value.front() == kUnexpandedVariable) value.clear();
    // Runs last and also receives the empty text when a step above has cleared the value.
    return CleanProductName(value);
}

}  // namespace

// Gives code outside this file access to the table, whose builder has internal linkage. The same
// object comes back on each call, so callers can hold the reference without copying the rules.
const std::vector<Rule>& CompanyRules() { return BuildCompanyRules(); }

// The whole pipeline for one text. The context must be complete before the table runs, since many
// rows judge by product or file name instead of the company text. That is also why an empty text
// can still yield a company. The version record and the word counts keep their defaults here, so a
// new company row must not test the description or another version field without filling them
// first.
std::string NormaliseCompanyNameWith(std::string text, const std::string& path, const RegistryReader* registry) {
    const std::string value = Opening(std::move(text));
    RuleContext context;
    // DescribeFile expects a normalised path, so this order of the two calls is required. The
    // folder, the base name and the file name that rows test all come from this result.
    context.file = DescribeFile(NormaliseSystemPath(path));
    // Runs the product name pipeline for the file, with the same registry, so both names rest on
    // the same source. The rows' P tests therefore see the finished product name and not the raw
    // version string.
    context.product = ProductNameWith(path, registry);
    context.registry = registry;
    // Texts set by the table pass through Closing too, so a new fixed result should not end in one
    // of the marks stripped there, nor equal a placeholder name.
    return Closing(ApplyRules(CompanyRules(), context, value));
}

}  // namespace rules

// The form for normal use: the null registry makes the rules read the user's Windows programs.
std::string NormaliseCompanyName(std::string text, std::string path) {
    return rules::NormaliseCompanyNameWith(std::move(text), path, nullptr);
}

// Takes the registry from the caller, so the result can be worked out against other contents than
// this machine's. The reader is passed on by address and not copied here, so it has to outlive the
// call.
std::string NormaliseCompanyName(std::string text, std::string path, const RegistryReader& registry) {
    return rules::NormaliseCompanyNameWith(std::move(text), path, &registry);
}

}  // namespace blanq
