/*
 * Builds the first-run settings dialog, fills it from ctx_.env and stores the choices when it
 * closes. The constructor creates the controls before Form_Load reads the settings into them. The
 * OK button, Esc and the title bar's close button all end in closeEvent, which calls UpdateEnv, so
 * storing happens in one place. ShowFirstRunDialog runs the dialog modally, and the caller finds
 * the new values in ctx.env afterwards.
 */
#include "dialogs/FrmConfigulation.h"

#include "core/AppContext.h"
#include "core/PlatformInfo.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "error/ProgramError.h"
#include "platform/DesktopServices.h"
#include "platform/DesktopShell.h"
#include "shell/ControlName.h"
#include "shell/FrmMain.h"
#include "shell/Placement.h"
#include "shell/WindowHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace nembra {

namespace {

const QString kModule = QStringLiteral("frmConfigulation");

// Returns the widget in its own type, so that creating, naming and assigning it to a typed member
// fit in one expression.
template <typename W>
W* Named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption)
{
    return Named(new QCheckBox(QString::fromUtf8(caption), parent), QLatin1String(name));
}

QFrame* Line(QWidget* parent, int index)
{
    auto* line = Named(new QFrame(parent), ControlName("linBorder", index));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// An empty label two text lines high, the room the designed form leaves for a note.
QLabel* TwoLineLabel(QWidget* parent, int index)
{
    auto* label = Named(new QLabel(parent), ControlName("lblInfo", index));
    label->setWordWrap(true);
    label->setMinimumHeight(2 * label->fontMetrics().lineSpacing());
    return label;
}

} // namespace

// CustomizeWindowHint drops the default title bar hints, so the title bar gets what is listed
// here. The controls must exist before Form_Load, as FormInit writes to them without null checks.
FrmConfigulation::FrmConfigulation(AppContext& ctx, FrmMain& frmMain, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ctx_(ctx), frmMain_(frmMain)
{
    setObjectName(QStringLiteral("frmConfigulation"));
    setWindowTitle(QStringLiteral("Nembra XP の初期設定"));
    setSizeGripEnabled(false);
    SetDesignedFont(this);
    buildControls();
    Form_Load();
}

void FrmConfigulation::buildControls()
{
    auto* root = new QVBoxLayout(this);
    // The layout holds the dialog at its size hint, so the user cannot resize it and it follows a
    // change of font or text.
    root->setSizeConstraint(QLayout::SetFixedSize);

    // The title: a white band with a dotted border.
    shpTitle = Named(new QFrame(this), QStringLiteral("shpTitle"));
    // The selector names the band itself. A plain QFrame rule would reach the labels inside as
    // well, since QLabel is a QFrame, and give each a border of its own.
    shpTitle->setStyleSheet(QStringLiteral("QFrame#shpTitle { background: white; border: 1px dotted gray; }"));
    auto* title = new QVBoxLayout(shpTitle);
    lblInfo[0] = Named(new QLabel(QStringLiteral("Welcome to Nembra XP !"), shpTitle), ControlName("lblInfo", 0));
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setPointSizeF(9);
    titleFont.setBold(true);
    lblInfo[0]->setFont(titleFont);
    lblInfo[0]->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    title->addWidget(lblInfo[0]);
    // The band's room under the greeting.
    lblInfo[1] = TwoLineLabel(shpTitle, 1);
    lblInfo[1]->setStyleSheet(QStringLiteral("background: transparent;"));
    title->addWidget(lblInfo[1]);
    root->addWidget(shpTitle);
    linBorder[0] = Line(this, 0);
    root->addWidget(linBorder[0]);
    lblInfo[2] = Named(new QLabel(QStringLiteral("より詳細な設定は、起動完了後にメイン メニューの「オプションの設定...」を使用してください。"), this),
                       ControlName("lblInfo", 2));
    lblInfo[2]->setWordWrap(true);
    // Wrapped text needs a width to break at; the frames below set the dialog's.
    lblInfo[2]->setMinimumWidth(360);
    root->addWidget(lblInfo[2]);

    fraContainer = Named(new QFrame(this), QStringLiteral("fraContainer"));
    fraContainer->setFrameShape(QFrame::NoFrame);
    auto* frames = new QGridLayout(fraContainer);
    frames->setContentsMargins(0, 0, 0, 0);
    root->addWidget(fraContainer);

    fraGeneral = Named(new QGroupBox(QStringLiteral("一般設定"), fraContainer), QStringLiteral("fraGeneral"));
    auto* general = new QVBoxLayout(fraGeneral);
    chkShowTrayIcon = Check(fraGeneral, "chkShowTrayIcon", "タスク トレイにアイコンを表示する(&T)");
    chkDebugInterface = Check(fraGeneral, "chkDebugInterface", "開発用インタフェースを有効化する(&D)");
    chkUseHotkey = Check(fraGeneral, "chkUseHotkey", "Hotkeyを使用する(&H)");
    for (QWidget* w : {static_cast<QWidget*>(chkShowTrayIcon), static_cast<QWidget*>(chkDebugInterface),
                       static_cast<QWidget*>(chkUseHotkey)})
        general->addWidget(w);
    // Spans both columns; the two indicator groups share the row below.
    frames->addWidget(fraGeneral, 0, 0, 1, 2);

    fraIndicator = Named(new QGroupBox(QStringLiteral("インジケータの設定"), fraContainer), QStringLiteral("fraIndicator"));
    auto* indicator = new QVBoxLayout(fraIndicator);
    chkShowLongRunInfo = Check(fraIndicator, "chkShowLongRunInfo", "LongRun情報を表示する(&L)");
    chkUseLayeredWindow = Check(fraIndicator, "chkUseLayeredWindow", "半透明で表示する(&Y)");
    indicator->addWidget(chkShowLongRunInfo);
    indicator->addWidget(chkUseLayeredWindow);
    indicator->addStretch(1);
    frames->addWidget(fraIndicator, 1, 0);

    frmIndicatorPos = Named(new QGroupBox(QStringLiteral("インジケータの位置"), fraContainer), QStringLiteral("frmIndicatorPos"));
    auto* corners = new QGridLayout(frmIndicatorPos);
    // The order carries meaning: UpdateEnv stores the index of the checked button as
    // EnvSettings::Position. Index 2 goes to row 2 / 2 = 1, column 2 % 2 = 0, the lower left.
    const char* captions[] = {"左上(&0)", "右上(&1)", "左下(&2)", "右下(&3)"};
    for (int i = 0; i < 4; ++i) {
        optIndicatorPos[std::size_t(i)] = Named(new QRadioButton(QString::fromUtf8(captions[i]), frmIndicatorPos),
                                                ControlName("optIndicatorPos", i));
        // Laid out as the corners they stand for.
        corners->addWidget(optIndicatorPos[std::size_t(i)], i / 2, i % 2);
    }
    frames->addWidget(frmIndicatorPos, 1, 1);

    lblInfo[3] = TwoLineLabel(this, 3);
    root->addWidget(lblInfo[3]);
    linBorder[1] = Line(this, 1);
    root->addWidget(linBorder[1]);

    cmdOK = Named(new QPushButton(QStringLiteral("継続(&A) >"), this), QStringLiteral("cmdOK"));
    cmdOK->setAutoDefault(false);
    // As the default button it is pressed by Enter from the other controls too.
    cmdOK->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdOK);
    root->addLayout(bottom);

    connect(cmdOK, &QPushButton::clicked, this, &FrmConfigulation::CmdOK_Click);
}

void FrmConfigulation::Form_Load()
{
    LogScope scope(ctx_, kModule, QStringLiteral("Load"));
    FormInit();
    scope.complete();
}

// Copies the settings into the controls. On a platform without layered windows it also writes to
// ctx_.env, before the user has confirmed anything.
void FrmConfigulation::FormInit()
{
    LogScope scope(ctx_, kModule, QStringLiteral("FormInit"));
    try {
        // The font decides the size, and the size decides where the centre lies, so the three
        // calls keep this order.
        ApplyFormFont(ctx_, this);
        adjustSize();
        CenterForm(this);

        const EnvSettings& e = ctx_.env;
        chkShowTrayIcon->setChecked(e.ShowTrayIcon);
        chkDebugInterface->setChecked(e.EnableDebugInterface);
        chkShowLongRunInfo->setChecked(e.ShowLongRunInfo);
        chkUseHotkey->setChecked(e.UseHotkeys);

        // A stored value outside 0 to 3 would index past the four buttons; 7, for example, selects
        // button 0, the upper left corner.
        const int position = e.Position < 0 || e.Position > 3 ? 0 : e.Position;
        optIndicatorPos[std::size_t(position)]->setChecked(true);

        if (HasLayeredWindows(GetPlatformName(ctx_))) {
            chkUseLayeredWindow->setChecked(ctx_.env.DrawLayered);
            chkUseLayeredWindow->setEnabled(true);
        } else {
            // Translucency is unavailable here, so the settings are reset along with the check
            // box; otherwise a stored true would stay in force behind a locked control.
            ctx_.env.DrawLayered = false;
            ctx_.env.LayerAlpha = 100;
            chkUseLayeredWindow->setChecked(false);
            chkUseLayeredWindow->setEnabled(false);
        }
    } catch (const ProgramError& e) {
        // OnErrorProc does not return, so the completion entry below is written on the normal path
        // only.
        OnErrorProc(ctx_, e.number(), e.description(), kModule, QStringLiteral("FormInit"));
    }
    scope.complete();
}

// Copies the controls back into ctx_.env. Called from closeEvent, it runs once for each close that
// gets that far.
void FrmConfigulation::UpdateEnv()
{
    LogScope scope(ctx_, kModule, QStringLiteral("UpdateEnv"));
    try {
        // Takes the dialog off the screen before the position command runs. Hiding also tells a
        // running exec() loop to end, but the loop returns only after closeEvent has finished, so
        // the values are stored by then.
        hide();
        EnvSettings& e = ctx_.env;
        e.ShowTrayIcon = chkShowTrayIcon->isChecked();
        e.EnableDebugInterface = chkDebugInterface->isChecked();
        for (int16_t i = 0; i < 4; ++i) {
            // Radio buttons with the same parent exclude each other, so the first checked one is
            // the only one. With none checked, Position keeps its value.
            if (optIndicatorPos[std::size_t(i)]->isChecked()) {
                e.Position = i;
                mnuIndicatorPosList_Click(ctx_, frmMain_, i);
                break;
            }
        }
        e.ShowLongRunInfo = chkShowLongRunInfo->isChecked();
        e.DrawLayered = chkUseLayeredWindow->isChecked();
        e.UseHotkeys = chkUseHotkey->isChecked();
    } catch (const ProgramError& e) {
        OnErrorProc(ctx_, e.number(), e.description(), kModule, QStringLiteral("UpdateEnv"));
    }
    scope.complete();
}

void FrmConfigulation::CmdOK_Click()
{
    WriteLog(ctx_, logcat::Application, logev::Text, kModule, QStringLiteral("CmdOK_Click"));
    // closeEvent does the storing; calling UpdateEnv here as well would store everything twice.
    close();
}

// QDialog's own reject() hides the dialog without a close event, which would skip UpdateEnv.
// Clicking the button sends Esc along the same path as OK.
void FrmConfigulation::reject()
{
    cmdOK->click();
}

void FrmConfigulation::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog of the resident program, not a task of its own.
    if (ctx_.platform.desktop)
        ctx_.platform.desktop->skipTaskbar(this);
}

void FrmConfigulation::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Start-up waits for this dialog, and it is out of the task list: minimised with nothing
    // else of the program on screen, it would leave no way back.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !OtherWindowOnScreen(this)) {
        // Waits until the state change has been processed, then tests again, because the dialog
        // may have been restored or another window shown meanwhile. With the dialog as context
        // object, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized() && !OtherWindowOnScreen(this))
                ShowNormalAndActive(this);
        });
    }
}

// Leaves out the QDialog version on purpose: that one calls reject(), which here clicks cmdOK and
// would start closing again from within the close. The result is set by hand for the same reason.
void FrmConfigulation::closeEvent(QCloseEvent* event)
{
    LogScope scope(ctx_, kModule, QStringLiteral("QueryUnload"));
    UpdateEnv();
    setResult(QDialog::Accepted);
    event->accept();
    scope.complete();
}

void ShowFirstRunDialog(AppContext& ctx, FrmMain& frmMain)
{
    // The dialog lives on the stack, so whatever runs it has to block until it has closed. Its
    // parent is the main window, but it is destroyed here first and leaves the parent's child list
    // by itself.
    FrmConfigulation dialog(ctx, frmMain, &frmMain);
    dialog.setModal(true);
    if (ctx.platform.desktopServices)
        ctx.platform.desktopServices->runModal(dialog);
    else
        dialog.exec();
}

} // namespace nembra
