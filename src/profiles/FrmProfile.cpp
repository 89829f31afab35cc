/*
 * Shows and edits the profiles held in ctx_.Profiles. The dialog is either browsing, where the
 * current list row fills the detail fields through ShowProfile, or editing, where the list is
 * locked and the fields are open. New and Edit enter the editing state; saving writes the fields
 * back, rebuilds the list and the profile menu, and selects a row again. Row 0 is the fixed BIOS
 * entry, the rows after it carry the index of their profile, and no current row stands for a new
 * profile. On winnt51 a note takes the editor's place.
 */
#include "profiles/FrmProfile.h"

#include "core/AppContext.h"
#include "core/PlatformInfo.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "diag/StringFunctions.h"
#include "error/ProgramError.h"
#include "profiles/ProfileMenu.h"
#include "shell/ChildForms.h"
#include "shell/ControlName.h"
#include "shell/FrmMain.h"
#include "shell/WindowHelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <stdexcept>

namespace nembra {

namespace {

const QString kModule = QStringLiteral("frmProfile");
// Text of row 0, and of the name field while that row is current. The row carries no profile
// index, so it is told apart by its position.
const QString kBiosEntry = QStringLiteral("[BIOS規定値] ユーザー定義");

template <typename W>
W* Named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = Named(new QPushButton(QString::fromUtf8(caption), parent), QLatin1String(name));
    // Push buttons in a QDialog are auto-default from the start, and one with the focus would then
    // take Enter away from the button chosen in SetDefaultAndCancel.
    b->setAutoDefault(false);
    return b;
}

QSlider* FrequencySlider(QWidget* parent, const char* name)
{
    auto* s = Named(new QSlider(Qt::Horizontal, parent), QLatin1String(name));
    s->setTickPosition(QSlider::TicksBelow);
    s->setMinimumWidth(180);
    return s;
}

// Input fields show the window colour while they take input and the button face while locked.
void SetFieldBackground(QWidget* field, bool editable)
{
    // The colour is taken from the application's palette, because the field's own Base may be what
    // an earlier call put there.
    QPalette p = field->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(editable ? QPalette::Base : QPalette::Button));
    field->setPalette(p);
}

} // namespace

FrmProfile::FrmProfile(AppContext& ctx, FrmMain& frmMain, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ctx_(ctx), frmMain_(frmMain)
{
    setObjectName(QStringLiteral("frmProfile"));
    setWindowTitle(QStringLiteral("PowerProfile"));
    setSizeGripEnabled(false);
    // The controls must exist before Form_Load, which sets the slider ranges and fills the list
    // through them.
    buildControls();
    Form_Load();
}

void FrmProfile::buildControls()
{
    auto* root = new QVBoxLayout(this);
    // The layout holds the dialog at its size hint, so the user cannot resize it and it follows a
    // change of font by itself.
    root->setSizeConstraint(QLayout::SetFixedSize);

    lblInfo[0] = Named(new QLabel(QStringLiteral("PowerProfileとして使用したい設定の作成や編集が行えます。"), this),
                       ControlName("lblInfo", 0));
    root->addWidget(lblInfo[0]);
    linInfo = Named(new QFrame(this), QStringLiteral("linInfo"));
    linInfo->setFrameShape(QFrame::HLine);
    linInfo->setFrameShadow(QFrame::Sunken);
    root->addWidget(linInfo);

    // The editor and the note share one place; the hidden one keeps its room so the size stays.
    auto* place = new QGridLayout;
    root->addLayout(place);
    for (int i = 0; i < 2; ++i) {
        fraContainer[std::size_t(i)] = Named(new QFrame(this), ControlName("fraContainer", i));
        fraContainer[std::size_t(i)]->setFrameShape(QFrame::NoFrame);
        QSizePolicy policy = fraContainer[std::size_t(i)]->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        fraContainer[std::size_t(i)]->setSizePolicy(policy);
        place->addWidget(fraContainer[std::size_t(i)], 0, 0);
    }

    QFrame* editor = fraContainer[0];
    auto* editorLayout = new QGridLayout(editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    lblInfo[1] = Named(new QLabel(QStringLiteral("PowerProfileのリスト(&L):"), editor), ControlName("lblInfo", 1));
    lstProfile = Named(new QListWidget(editor), QStringLiteral("lstProfile"));
    lstProfile->setSelectionMode(QAbstractItemView::SingleSelection);
    lstProfile->setMinimumHeight(110);
    // The buddy makes the label's mnemonic, here Alt+L, move the focus to the list. The other
    // labels with an & in their text work alike.
    lblInfo[1]->setBuddy(lstProfile);
    cmdNew = Button(editor, "cmdNew", "新規作成(&N)...");
    cmdEdit = Button(editor, "cmdEdit", "編集(&E)...");
    cmdDelete = Button(editor, "cmdDelete", "削除(&D)...");
    editorLayout->addWidget(lblInfo[1], 0, 0, 1, 2);
    editorLayout->addWidget(lstProfile, 1, 0, 4, 1);
    editorLayout->addWidget(cmdNew, 1, 1);
    editorLayout->addWidget(cmdEdit, 2, 1);
    editorLayout->addWidget(cmdDelete, 3, 1);
    // The list spans rows 1 to 4 and the buttons take rows 1 to 3. The empty row 4 absorbs the
    // spare height, so the buttons stay together at the top.
    editorLayout->setRowStretch(4, 1);

    fraProfile = Named(new QGroupBox(QStringLiteral("PowerProfileの詳細"), editor), QStringLiteral("fraProfile"));
    editorLayout->addWidget(fraProfile, 5, 0, 1, 2);
    auto* detail = new QGridLayout(fraProfile);
    lblInfo[3] = Named(new QLabel(QStringLiteral("設定の名称(&A):"), fraProfile), ControlName("lblInfo", 3));
    txtName = Named(new QLineEdit(fraProfile), QStringLiteral("txtName"));
    lblInfo[3]->setBuddy(txtName);
    detail->addWidget(lblInfo[3], 0, 0);
    detail->addWidget(txtName, 0, 1);

    fraFrequency = Named(new QGroupBox(QStringLiteral("クロック周波数"), fraProfile), QStringLiteral("fraFrequency"));
    detail->addWidget(fraFrequency, 1, 0, 1, 2);
    auto* frequency = new QGridLayout(fraFrequency);
    lblInfo[2] = Named(new QLabel(QStringLiteral("最小値(&W):"), fraFrequency), ControlName("lblInfo", 2));
    sldMinFreq = FrequencySlider(fraFrequency, "sldMinFreq");
    lblMinClock = Named(new QLabel(QStringLiteral("xxx MHz"), fraFrequency), QStringLiteral("lblMinClock"));
    lblInfo[5] = Named(new QLabel(QStringLiteral("最大値(&X):"), fraFrequency), ControlName("lblInfo", 5));
    sldMaxFreq = FrequencySlider(fraFrequency, "sldMaxFreq");
    lblMaxClock = Named(new QLabel(QStringLiteral("xxx MHz"), fraFrequency), QStringLiteral("lblMaxClock"));
    lblInfo[2]->setBuddy(sldMinFreq);
    lblInfo[5]->setBuddy(sldMaxFreq);
    for (QLabel* value : {lblMinClock, lblMaxClock}) {
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Room for four digits and the unit, so the sliders do not change width when a label goes
        // from three digits to four.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("0000MHz")) + 4);
    }
    frequency->addWidget(lblInfo[2], 0, 0);
    frequency->addWidget(sldMinFreq, 0, 1);
    frequency->addWidget(lblMinClock, 0, 2);
    frequency->addWidget(lblInfo[5], 1, 0);
    frequency->addWidget(sldMaxFreq, 1, 1);
    frequency->addWidget(lblMaxClock, 1, 2);

    cmdOK = Button(fraProfile, "cmdOK", "保存(&S)");
    cmdCancel = Button(fraProfile, "cmdCancel", "キャンセル(&C)");
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    saveRow->addWidget(cmdOK);
    saveRow->addWidget(cmdCancel);
    detail->addLayout(saveRow, 2, 0, 1, 2);

    auto* noteLayout = new QVBoxLayout(fraContainer[1]);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    lblInfo[4] = Named(new QLabel(QStringLiteral("Windows XP Familyでは、LongRunはOSによって自動制御されます。設定の必要はありません。"),
                                  fraContainer[1]),
                       ControlName("lblInfo", 4));
    lblInfo[4]->setWordWrap(true);
    lblInfo[4]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noteLayout->addWidget(lblInfo[4]);
    noteLayout->addStretch(1);
    fraContainer[1]->hide();

    cmdDefaults = Button(this, "cmdDefaults", "規定値(&F)...");
    cmdClose = Button(this, "cmdClose", "閉じる");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cmdDefaults);
    bottom->addStretch(1);
    bottom->addWidget(cmdClose);
    root->addLayout(bottom);
    // Comes after cmdOK and cmdCancel are created, because the call hands all three buttons on.
    SetDefaultAndCancel(cmdClose, cmdClose);

    // This also fires when code moves the current row. Methods that move it therefore block the
    // list's signals and call ShowProfile themselves, once the list is ready.
    connect(lstProfile, &QListWidget::currentRowChanged, this, [this] { ShowProfile(); });
    // A double click does not depend on cmdEdit being enabled, so cmdEdit_Click checks the row
    // again.
    connect(lstProfile, &QListWidget::doubleClicked, this, [this] { cmdEdit_Click(); });
    connect(cmdNew, &QPushButton::clicked, this, &FrmProfile::cmdNew_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &FrmProfile::cmdEdit_Click);
    connect(cmdOK, &QPushButton::clicked, this, &FrmProfile::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmProfile::cmdCancel_Click);
    connect(cmdDefaults, &QPushButton::clicked, this, &FrmProfile::cmdDefaults_Click);
    connect(cmdClose, &QPushButton::clicked, this, &FrmProfile::cmdClose_Click);
    connect(sldMinFreq, &QSlider::valueChanged, this, [this] { RefreshClockLabel(lblMinClock, sldMinFreq); });
    connect(sldMaxFreq, &QSlider::valueChanged, this, [this] { RefreshClockLabel(lblMaxClock, sldMaxFreq); });
}

void FrmProfile::Form_Load()
{
    LogScope scope(ctx_, kModule, QStringLiteral("Load"));
    FormInit();
    scope.complete();
}

// Prepares the window and chooses between editor and note. Program errors, and an index past the
// end of Profiles met in ShowProfile, are passed to OnErrorProc instead of leaving the
// constructor; the dialog object then still exists, filled as far as the work had come.
void FrmProfile::FormInit()
{
    LogScope scope(ctx_, kModule, QStringLiteral("FormInit"));
    try {
        // The font decides the size and the size decides the centred position, so these three
        // calls keep this order.
        ApplyFormFont(ctx_, this);
        adjustSize();
        CenterForm(this);

        if (GetPlatformName(ctx_).toLower() == QLatin1String("winnt51")) {
            // The system steers LongRun itself: only the note and the close button.
            fraContainer[0]->hide();
            fraContainer[1]->show();
            cmdDefaults->setEnabled(false);
        } else {
            fraContainer[0]->show();
            fraContainer[1]->hide();
            cmdDefaults->setEnabled(true);
            MaxClock = ctx_.CpuMaxClock;
            MinClock = ctx_.CpuMinClock;
            // One slider step is 100 MHz. With clocks of 300 and 600 there are 3 steps and the
            // sliders run from 0 to 3; with 300 and 933 the quotient 6.33 becomes 6, so the
            // highest label reads 900MHz.
            StepCount = int16_t(RoundHalfEven((MaxClock - MinClock) / 100.0));
            for (QSlider* slider : {sldMinFreq, sldMaxFreq}) {
                // Must be done before ShowProfile, because setValue clamps to the range: a stored
                // 8 with a StepCount of 6 would show as 6.
                slider->setRange(0, StepCount);
                slider->setTickInterval(1);
                slider->setSingleStep(1);
                slider->setPageStep(1);
                slider->setToolTip(QString());
            }
            RefreshProfileList();
            {
                // Blocked so that the details are filled once, by the direct call below, and not
                // by the signal as well.
                const QSignalBlocker quiet(lstProfile);
                lstProfile->setCurrentRow(0);
            }
            ShowProfile();
        }
    } catch (const ProgramError& e) {
        OnErrorProc(ctx_, e.number(), e.description(), kModule, QStringLiteral("FormInit"));
    } catch (const std::out_of_range&) {
        OnErrorProc(ctx_, err::SubscriptOutOfRange, ErrorDescription(err::SubscriptOutOfRange), kModule,
                    QStringLiteral("FormInit"));
    }
    scope.complete();
}

// Rebuilds the rows from ctx_.Profiles and returns to browsing. It selects no row, so the caller
// has to choose one and then call ShowProfile, which also decides whether cmdEdit is available.
void FrmProfile::RefreshProfileList()
{
    {
        // Emptying the list is no selection by the user: the detail stays as it is.
        const QSignalBlocker quiet(lstProfile);
        lstProfile->clear();
        lstProfile->addItem(kBiosEntry);
        // Each entry keeps the index of its profile, so a gap in Profiles cannot make an entry
        // show or store the profile behind it.
        for (std::size_t i = 1; i < ctx_.Profiles.size(); ++i) {
            // Element 0 is skipped as the placeholder behind the BIOS row. An unnamed profile
            // stays in Profiles but gets no row: with names at 1 and 3 only, rows 1 and 2 are made
            // and row 2 carries the index 3.
            if (!ctx_.Profiles[i].Name.isEmpty()) {
                // Constructing the item with the list as its parent appends it and gives the list
                // ownership, so clear() deletes it on the next rebuild.
                auto* item = new QListWidgetItem(ctx_.Profiles[i].Name, lstProfile);
                item->setData(Qt::UserRole, int(i));
            }
        }
    }
    SetEditMode(kBrowseState);
}

// Fills the detail fields from the current row without changing the editing state. A row above 0
// shows its profile; row 0 and no row both put the sliders at 0.
void FrmProfile::ShowProfile()
{
    const int k = lstProfile->currentRow();
    if (k > 0) {
        // The row number is not the profile index once an unnamed profile lies in between, so the
        // index stored in the item is used.
        const PowerProfile& p = ctx_.Profiles.at(std::size_t(lstProfile->item(k)->data(Qt::UserRole).toInt()));
        cmdEdit->setEnabled(true);
        cmdDelete->setEnabled(false);
        txtName->setText(p.Name);
        sldMinFreq->setValue(p.MinFreq);
        sldMaxFreq->setValue(p.MaxFreq);
    } else {
        cmdEdit->setEnabled(false);
        cmdDelete->setEnabled(false);
        // Without a current row the name is empty, which gives cmdNew_Click its blank form.
        txtName->setText(k == 0 ? kBiosEntry : QString());
        sldMinFreq->setValue(0);
        sldMaxFreq->setValue(0);
    }
    // A slider signals only when its value changes. Without these calls a slider that stays at 0
    // would leave the "xxx MHz" of buildControls, or a text made before the clocks were known.
    RefreshClockLabel(lblMinClock, sldMinFreq);
    RefreshClockLabel(lblMaxClock, sldMaxFreq);
}

// Switches the whole dialog between the two states; any other value is ignored. While editing, the
// list is disabled so that the user cannot move the current row, which StoreProfile reads to
// decide where to write.
void FrmProfile::SetEditMode(int state)
{
    if (state != kEditState && state != kBrowseState)
        return;
    const bool editing = state == kEditState;

    for (QWidget* w : std::initializer_list<QWidget*>{lblInfo[1], lstProfile, cmdNew, cmdDefaults, cmdClose})
        w->setEnabled(!editing);
    // Off in both states. After a return to browsing, ShowProfile enables it again if the row
    // holds a profile.
    cmdEdit->setEnabled(false);
    cmdDelete->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{fraProfile, fraFrequency, lblInfo[3], txtName, lblInfo[2], sldMinFreq,
                                                      lblMinClock, lblInfo[5], sldMaxFreq, lblMaxClock, cmdOK, cmdCancel})
        w->setEnabled(editing);
    SetFieldBackground(lstProfile, !editing);
    SetFieldBackground(txtName, editing);

    // Esc follows the cancel button set here: it presses cmdCancel while editing and cmdClose
    // while browsing.
    if (editing)
        SetDefaultAndCancel(cmdOK, cmdCancel);
    else
        SetDefaultAndCancel(cmdClose, cmdClose);
}

// Writes the fields into the profile of the current row, or into a new one at the end when there
// is no row. It has to run before the list is rebuilt, since the rebuild drops the current row and
// the stored indexes.
void FrmProfile::StoreProfile()
{
    const int selected = lstProfile->currentRow();
    PowerProfile* p = nullptr;
    if (selected < 0) {
        // Element 0 stays the placeholder even if nothing was loaded.
        if (ctx_.Profiles.empty())
            ctx_.Profiles.emplace_back();
        // The pointer is taken only after the vector has grown, because growth may move its
        // elements. Starting from an empty vector, the placeholder takes index 0 and the new
        // profile index 1.
        ctx_.Profiles.emplace_back();
        p = &ctx_.Profiles.back();
    } else {
        p = &ctx_.Profiles.at(std::size_t(selected == 0 ? 0 : lstProfile->item(selected)->data(Qt::UserRole).toInt()));
    }
    p->Name = TrimSpaces(txtName->text());
    // Slider positions are stored, not megahertz: with a MinClock of 300 the position 3 stands for
    // 600 MHz. The same number means another frequency when MinClock differs.
    p->MinFreq = int16_t(sldMinFreq->value());
    p->MaxFreq = int16_t(sldMaxFreq->value());
}

void FrmProfile::cmdNew_Click()
{
    LogScope scope(ctx_, kModule, QStringLiteral("cmdNew_Click"));
    {
        // Shown empty even when nothing was selected before (a new profile cancelled earlier).
        const QSignalBlocker quiet(lstProfile);
        // No current row is the mark by which StoreProfile appends a profile and cmdOK_Click
        // selects the last row afterwards. It must be set before ShowProfile, which empties the
        // fields because of it.
        lstProfile->setCurrentRow(-1);
        lstProfile->clearSelection();
    }
    ShowProfile();
    SetEditMode(kEditState);
    scope.complete();
}

void FrmProfile::cmdEdit_Click()
{
    LogScope scope(ctx_, kModule, QStringLiteral("cmdEdit_Click"));
    // Row 0 and an empty selection are turned away here, which matters for a double click on the
    // BIOS entry.
    if (lstProfile->currentRow() > 0)
        SetEditMode(kEditState);
    scope.complete();
}

void FrmProfile::cmdOK_Click()
{
    LogScope scope(ctx_, kModule, QStringLiteral("cmdOK_Click"));
    // Read before the rebuild, which loses the current row.
    const int r = lstProfile->currentRow();
    StoreProfile();
    RefreshProfileList();
    // Runs after StoreProfile, so the menu is built from the profiles as just saved.
    SetProfileMenu(ctx_, frmMain_);
    SetEditMode(kBrowseState);
    {
        // A profile saved without a name drops out of the list; its old place may be past the end.
        const int last = lstProfile->count() - 1;
        const QSignalBlocker quiet(lstProfile);
        // A new profile has r = -1 and gets the last row, where it was appended. If row 2 of rows
        // 0 to 2 is saved without a name, last becomes 1 and row 1 is selected instead.
        lstProfile->setCurrentRow(r < 0 || r > last ? last : r);
    }
    ShowProfile();
    scope.complete();
}

void FrmProfile::cmdCancel_Click()
{
    LogScope scope(ctx_, kModule, QStringLiteral("cmdCancel_Click"));
    SetEditMode(kBrowseState);
    scope.complete();
}

void FrmProfile::cmdDefaults_Click()
{
    LogScope scope(ctx_, kModule, QStringLiteral("cmdDefaults_Click"));
    // Opened while this dialog is visible, it starts on its PowerProfile tab.
    if (frmMain_.actions.showOptions)
        frmMain_.actions.showOptions();
    scope.complete();
}

void FrmProfile::cmdClose_Click()
{
    LogScope scope(ctx_, kModule, QStringLiteral("cmdClose_Click"));
    close();
    scope.complete();
}

// Reached from cmdClose and from the window's own close button. The event is accepted here without
// calling QDialog::closeEvent, so closing does not pass through reject().
void FrmProfile::closeEvent(QCloseEvent* event)
{
    LogScope scope(ctx_, kModule, QStringLiteral("QueryUnload"));
    SetProfileMenu(ctx_, frmMain_);
    event->accept();
    scope.complete();
}

void FrmProfile::keyPressEvent(QKeyEvent* event)
{
    // Esc presses the cancel button of the moment instead of rejecting the dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The button is pressed only if the user could press it too; a hidden or disabled one
        // leaves Esc without effect.
        if (cancelButton_ && cancelButton_->isVisible() && cancelButton_->isEnabled())
            cancelButton_->click();
        // Accepted even when no button was pressed, so QDialog never gets to handle a plain Esc.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FrmProfile::RefreshClockLabel(QLabel* label, const QSlider* slider)
{
    // The reverse of the step count in FormInit: with a MinClock of 300 the position 2 reads
    // 500MHz. MinClock must therefore be set before the labels are refreshed.
    label->setText(QString::number(MinClock + slider->value() * 100) + QStringLiteral("MHz"));
}

void FrmProfile::SetDefaultAndCancel(QPushButton* defaultButton, QPushButton* cancelButton)
{
    SetDefaultButton({cmdOK, cmdCancel, cmdClose}, defaultButton);
    // Kept for keyPressEvent, which looks up the button at each Esc and so follows the state set
    // last.
    cancelButton_ = cancelButton;
}

FrmProfile* VisibleProfileEditor(FrmMain& frmMain)
{
    return VisibleChildForm<FrmProfile>(frmMain);
}

void ShowProfileEditor(AppContext& ctx, FrmMain& frmMain)
{
    ShowChildForm<FrmProfile>(ctx, frmMain);
}

} // namespace nembra
