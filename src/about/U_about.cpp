/*
 * Builds a fixed-size modal dialog from hard-coded pixel positions, with a banner painted in code
 * instead of loaded from a picture. The constructor creates the controls with their design texts,
 * connects the buttons and loads the text storage with the strings that later serve as its lookup
 * keys. Before each showing, the caption and two labels are composed again from the storage, the
 * application title and the version read from the executable. The link buttons pass an address
 * from the build settings to the shell and leave the box open, while OK accepts the dialog.
 */
#include "about/U_about.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include <BuildSettings.h>

#include <array>
#include <string_view>

#include "about/C_TextStorage.h"
#include "sys/U_DovrelUtils.h"
#include "sys/U_Shell.h"
#include "sys/U_UnicodeUtils.h"

namespace blanq {
namespace {

// ---- The box's own texts ----
// Keys the code asks TS_about with; the storage is loaded with the same texts.
constexpr std::string_view kCaptionKey = "关于";
constexpr std::string_view kAppNameKey = "应用程序名称:";
constexpr std::string_view kVersionKey = "版本:";
// The order matters to whoever replaces the storage's items: Lookup finds a key's position here
// and answers with the item at the same position. A key missing from this list would come back
// unchanged, whatever the translation says.
const std::array<std::string_view, 3> kStoredTexts = {kCaptionKey, kAppNameKey, kVersionKey};

// Texts the form shows before UpdateTexts replaces the caption and the labels.
constexpr char kDesignCaption[] = "关于";
constexpr char kAppNameDesignText[] = "应用程序名称:";
constexpr char kVersionDesignText[] = "版本:";
// This caption and those below it are not in the storage, so UpdateTexts leaves them as they are.
constexpr char kApplicationGroupCaption[] = "应用程序";
constexpr char kMakerGroupCaption[] = "VO 软件";
constexpr char kEmailCaption[] = "邮箱";
constexpr char kWebCaption[] = "网站";
constexpr char kTranslationCaption[] = "翻译致谢";
constexpr char kOkCaption[] = "确定";

constexpr char kBannerTitle[] = "Blanq";
constexpr std::string_view kMailtoScheme = "mailto:";
constexpr char kTextSeparator = ' ';

// ---- The designed arrangement, in pixels; the box never changes size ----
constexpr QSize kClientSize(389, 285);
constexpr QSize kBannerSize(388, 96);
// Only this group and the banner are placed in dialog coordinates; the other positions are
// relative to the enclosing group. The OK button at (274, 139) inside this group therefore sits at
// (275, 236) in the dialog.
constexpr QRect kAllGroup(1, 97, 384, 184);
constexpr QRect kApplicationGroup(5, 12, 249, 53);
constexpr QPoint kAppNameLabel(8, 16);
constexpr QPoint kVersionLabel(8, 32);
constexpr QRect kMakerGroup(260, 12, 113, 117);
constexpr QRect kEmailButton(8, 16, 97, 28);
constexpr QRect kWebButton(8, 48, 97, 28);
constexpr QRect kTranslationButton(8, 80, 97, 28);
constexpr QRect kOkButton(274, 139, 81, 33);

QString FromText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The contact setting may be written with or without its scheme; the shell needs it to start a mail program.
std::string ContactAddress() {
    const std::string address = build::kContactEmail;
    const QString scheme = FromText(kMailtoScheme);
    // The test ignores case, so a setting that begins with "Mailto:" is returned as written and
    // does not get a second scheme.
    if (QString::fromStdString(address).startsWith(scheme, Qt::CaseInsensitive)) return address;
    return std::string(kMailtoScheme) + address;
}

// The banner: the program's name beside its emblem, a sheet whose lower part comes apart in ever shorter, fainter
// strips, as a file does when Blanq destroys it.
QPixmap DrawBanner() {
    QImage image(kBannerSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient background(0, 0, kBannerSize.width(), kBannerSize.height());
    background.setColorAt(0.0, QColor(0x1b, 0x30, 0x4f));
    background.setColorAt(1.0, QColor(0x2b, 0x6c, 0x93));
    painter.fillRect(image.rect(), background);

    const QColor paper(0xf3, 0xf8, 0xfb);
    const QColor accent(0x9f, 0xd6, 0xe8);
    // The sheet spans x 28 to 72 and y 12 to 56. The emblem's measures are fixed pixels and do not
    // follow kBannerSize.
    const QRectF sheet(28, 12, 44, 44);
    const qreal fold = 13;

    // The outline skips the top right corner, running from (59, 12) straight to (72, 25).
    QPainterPath page;
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - fold, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + fold);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    painter.fillPath(page, paper);

    // This triangle lies inside the page outline, so it has to be painted after the page to be
    // seen.
    QPainterPath corner;
    corner.moveTo(sheet.right() - fold, sheet.top());
    corner.lineTo(sheet.right() - fold, sheet.top() + fold);
    corner.lineTo(sheet.right(), sheet.top() + fold);
    corner.closeSubpath();
    painter.fillPath(corner, accent);

    painter.setPen(QPen(accent, 2.5, Qt::SolidLine, Qt::RoundCap));
    for (const qreal y : {sheet.top() + 22, sheet.top() + 30, sheet.top() + 38}) {
        painter.drawLine(QPointF(sheet.left() + 7, y), QPointF(sheet.right() - 7, y));
    }

    // Without this the strips and flakes would be outlined with the thick pen of the text lines.
    painter.setPen(Qt::NoPen);
    constexpr int kStrips = 4;
    for (int i = 0; i < kStrips; ++i) {
        QColor strip = paper;
        // Opacity falls through 0.8, 0.62, 0.44 and 0.26. A sixth strip would make it negative and
        // bring the width to zero, so kStrips cannot grow past 5 without new factors.
        strip.setAlphaF(0.8f - 0.18f * static_cast<float>(i));
        painter.setBrush(strip);
        const qreal width = sheet.width() * (1.0 - 0.2 * i);
        // Strips lean alternately left and right, further each time: 0, -2, 4, -6 pixels off
        // centre.
        const qreal shift = (i % 2 == 0 ? 1 : -1) * 2.0 * i;
        // Tops are at 60, 67, 74 and 81, so the last strip ends at 85, clear of the bar that
        // starts at 93.
        const QRectF piece(sheet.left() + (sheet.width() - width) / 2 + shift, sheet.bottom() + 4 + 7 * i, width, 4);
        painter.drawRoundedRect(piece, 1.5, 1.5);
        // Loose flakes drift away from each strip.
        strip.setAlphaF(0.5f - 0.1f * static_cast<float>(i));
        painter.setBrush(strip);
        painter.drawRect(QRectF(piece.right() + 5 + 4 * i, piece.top(), 3, 3));
        // The flake furthest right belongs to the third strip and ends at about 95, just left of
        // the title at 98.
        painter.drawRect(QRectF(piece.right() + 12 + 7 * i, piece.top() + 1, 2, 2));
    }

    QFont font = QApplication::font();
    // A size in pixels keeps the title in proportion to the fixed banner; a size in points would
    // change with the screen's resolution.
    font.setPixelSize(46);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    painter.setFont(font);
    painter.setPen(paper);
    painter.drawText(QRectF(98, 0, kBannerSize.width() - 110, kBannerSize.height() - 4),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(kBannerTitle));

    painter.fillRect(QRectF(0, kBannerSize.height() - 3, kBannerSize.width(), 3), accent);
    // Painting has to be finished before the image is turned into a pixmap.
    painter.end();
    return QPixmap::fromImage(image);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QPoint at) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    // The application title ends up in such a label; as plain text, a title with angle brackets is
    // shown literally and not taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->move(at);
    label->adjustSize();
    return label;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const char* caption, const QRect& geometry) {
    auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
    group->setObjectName(QString::fromLatin1(name));
    group->setGeometry(geometry);
    return group;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const QRect& geometry) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

// The stored text, a blank, then what follows it, e.g. "版本: 0.15.0.17".
QString Joined(std::string text, const std::string& tail) {
    // The blank is added even when the tail is empty.
    text += kTextSeparator;
    text += tail;
    return QString::fromStdString(text);
}

}  // namespace

// With CustomizeWindowHint the title bar gets just the parts listed, which leaves out a maximize
// button, in keeping with the fixed size. The caption and labels hold their design texts until
// UpdateTexts runs.
TAboutDlg::TAboutDlg(QWidget* parent, std::string executablePath, QString title)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      executablePath_(std::move(executablePath)),
      title_(std::move(title)) {
    setObjectName(QStringLiteral("AboutDlg"));
    CreateComponents();
}

void TAboutDlg::CreateComponents() {
    setWindowTitle(QString::fromUtf8(kDesignCaption));
    setFixedSize(kClientSize);
    setSizeGripEnabled(false);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    const QPixmap banner = DrawBanner();
    Image1->setPixmap(banner);
    Image1->setGeometry(QRect(QPoint(0, 0), banner.deviceIndependentSize().toSize()));

    all_grp = MakeGroup(this, "all_grp", "", kAllGroup);
    Application_grp = MakeGroup(all_grp, "Application_grp", kApplicationGroupCaption, kApplicationGroup);
    appname_lbl = MakeLabel(Application_grp, "appname_lbl", kAppNameDesignText, kAppNameLabel);
    version_lbl = MakeLabel(Application_grp, "version_lbl", kVersionDesignText, kVersionLabel);

    vosoft_grp = MakeGroup(all_grp, "vosoft_grp", kMakerGroupCaption, kMakerGroup);
    email_btn = MakeButton(vosoft_grp, "email_btn", kEmailCaption, kEmailButton);
    web_btn = MakeButton(vosoft_grp, "web_btn", kWebCaption, kWebButton);
    forum_btn = MakeButton(vosoft_grp, "forum_btn", kTranslationCaption, kTranslationButton);
    ok_btn = MakeButton(all_grp, "ok_btn", kOkCaption, kOkButton);

    // Each call places its second button right after its first, so the pairs must be given in this
    // order to form one chain.
    setTabOrder(email_btn, web_btn);
    setTabOrder(web_btn, forum_btn);
    setTabOrder(forum_btn, ok_btn);

    connect(email_btn, &QPushButton::clicked, this, &TAboutDlg::email_btnClick);
    connect(web_btn, &QPushButton::clicked, this, &TAboutDlg::web_btnClick);
    connect(forum_btn, &QPushButton::clicked, this, &TAboutDlg::forum_btnClick);
    connect(ok_btn, &QPushButton::clicked, this, &QDialog::accept);

    TS_about = new TTextStorage(this);
    TS_about->setObjectName(QStringLiteral("TS_about"));
    // Must come before Loaded, which copies the items into the keys. With no keys, Lookup would
    // return each key as it was asked and ignore translations.
    TS_about->SetItems({kStoredTexts.begin(), kStoredTexts.end()});
    // The form is complete: freeze the keys.
    TS_about->Loaded();
}

QString TAboutDlg::ApplicationTitle() const { return title_.isEmpty() ? QApplication::applicationName() : title_; }

void TAboutDlg::UpdateTexts() {
    const std::string title = ApplicationTitle().toStdString();
    setWindowTitle(Joined(TS_about->Lookup(kCaptionKey), title));
    appname_lbl->setText(Joined(TS_about->Lookup(kAppNameKey), title));
    // No layout manages the labels, so each must be resized by hand or a longer text would be cut
    // off at the old width.
    appname_lbl->adjustSize();
    // The version is read again on each call, so a path given to SetExecutablePath takes effect at
    // the next showing.
    const std::string version = WideToAnsi(GetFileVersionText(PathToWide(executablePath_)));
    version_lbl->setText(Joined(TS_about->Lookup(kVersionKey), version));
    version_lbl->adjustSize();
}

// The texts are set first because exec returns only once the box is closed. Its result is dropped:
// OK and the close button mean the same to the caller.
void TAboutDlg::Execute() {
    UpdateTexts();
    exec();
}

void TAboutDlg::OpenLink(const std::string& target) {
    // A link the desktop cannot open does nothing visible; the box stays as it is.
    ShellOpen(static_cast<QWidget*>(this), "", target, "", "", SW_SHOWNORMAL);
}

void TAboutDlg::email_btnClick() { OpenLink(ContactAddress()); }

void TAboutDlg::web_btnClick() { OpenLink(build::kWebSiteUrl); }

// Despite the button's name, its caption and its target both concern the translation.
void TAboutDlg::forum_btnClick() { OpenLink(build::kTranslationUrl); }

}  // namespace blanq
