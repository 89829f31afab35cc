#include "shell/FrmMain.h"

#include "core/AppContext.h"
#include "shell/TrayIcon.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>

namespace nembra {

namespace {

QString Indexed(const char* family, int i)
{
    return QLatin1String(family) + u'(' + QString::number(i) + u')';
}

QLabel* NamedLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QAction* Item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

QAction* Separator(QMenu* menu, const char* name)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    return a;
}

QMenu* Submenu(QMenu* parent, const char* name, const QString& caption)
{
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name));
    return m;
}

// An item that carries a check mark, with its design-time state.
QAction* CheckItem(QMenu* menu, const char* name, const QString& caption, bool checked)
{
    QAction* a = Item(menu, name, caption);
    a->setCheckable(true);
    a->setChecked(checked);
    return a;
}

} // namespace

FrmMain::FrmMain(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Nembra XP のプロパティ"));
    for (int i = 0; i < kPictureCount; ++i)
        imgIndicator[std::size_t(i)] = QIcon(QStringLiteral(":/indicator%1.png").arg(i, 2, 10, QChar(u'0')));
    setWindowIcon(QIcon(QStringLiteral(":/nembra.png")));

    timMain = new QTimer(this);
    timMain->setObjectName(QStringLiteral("timMain"));

    buildPropertiesWindow();
    buildMenu();
}

void FrmMain::buildPropertiesWindow()
{
    lblInfo[0] = NamedLabel(this, Indexed("lblInfo", 0), QStringLiteral("現在のコンピュータの状況を表示します。"));
    tstMain = new QTabBar(this);
    tstMain->setObjectName(QStringLiteral("tstMain"));
    const std::pair<const char*, const char*> tabs[] = {
        {"全般", "tabGeneric"}, {"CPUの情報", "tabLongRun"}, {"電源の状態", "tabPowerStatus"}};
    for (const auto& [caption, key] : tabs) {
        const int at = tstMain->addTab(QString::fromUtf8(caption));
        tstMain->setTabData(at, QString::fromLatin1(key));
    }
    const char* frames[] = {"コンピュータの情報", "LongRunに関する情報", "電源状態に関する情報"};
    for (int i = 0; i < 3; ++i) {
        fraContainer[std::size_t(i)] = new QGroupBox(QString::fromUtf8(frames[i]), this);
        fraContainer[std::size_t(i)]->setObjectName(Indexed("fraContainer", i));
    }
    cmdClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    struct Row {
        int frame, info;
        const char* caption;
        QLabel** value;
        const char* name;
    };
    const Row rows[] = {
        {1, 1, "現在のクロック周波数:", &lblCurrentClock, "lblCurrentClock"},
        {1, 2, "現在の電圧:", &lblVoltage, "lblVoltage"},
        {1, 3, "現在の稼働率:", &lblPercentage, "lblPercentage"},
        {1, 6, "現在の設定範囲:", &lblCustomSetting, "lblCustomSetting"},
        {1, 4, "最大のクロック周波数:", &lblMaxClock, "lblMaxClock"},
        {1, 5, "最小のクロック周波数:", &lblMinClock, "lblMinClock"},
        {2, 7, "現在の供給ソース:", &lblCurrentPowerSource, "lblCurrentPowerSource"},
        {2, 8, "電圧レベル:", &lblCurrentPowerStatus, "lblCurrentPowerStatus"},
        {2, 9, "バッテリー残量:", &lblBatteryRemainPercentage, "lblBatteryRemainPercentage"},
        {2, 10, "予測残り駆動可能時間:", &lblBatteryRemainTime, "lblBatteryRemainTime"},
    };
    for (const Row& r : rows) {
        QGroupBox* frame = fraContainer[std::size_t(r.frame)];
        lblInfo[std::size_t(r.info)] = NamedLabel(frame, Indexed("lblInfo", r.info), QString::fromUtf8(r.caption));
        *r.value = NamedLabel(frame, QLatin1String(r.name), QStringLiteral("*"));
    }
    for (int i = 0; i < 2; ++i) {
        linBorder[std::size_t(i)] = new QWidget(fraContainer[1]);
        linBorder[std::size_t(i)]->setObjectName(Indexed("linBorder", i));
    }
}

void FrmMain::buildMenu()
{
    mnuMain = new QMenu(QStringLiteral("メインメニュー(&M)"), this);
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    mnuProperty = Item(mnuMain, "mnuProperty", QStringLiteral("プロパティ(&R)"));
    mnuIndicator = CheckItem(mnuMain, "mnuIndicator", QStringLiteral("インジケータ(&I)"), true);
    mnuMainSep0 = Separator(mnuMain, "mnuMainSep0");

    mnuOption = Submenu(mnuMain, "mnuOption", QStringLiteral("オプション(&O)"));
    mnuOptions = Item(mnuOption, "mnuOptions", QStringLiteral("オプションの設定(&O)..."));
    mnuDebug = CheckItem(mnuOption, "mnuDebug", QStringLiteral("デバッグ ウィンドウ(&D)"), true);
    mnuOptionSep0 = Separator(mnuOption, "mnuOptionSep0");
    mnuShowTrayIcon = CheckItem(mnuOption, "mnuShowTrayIcon", QStringLiteral("タスクトレイ アイコンを表示する(&T)"), true);
    mnuOptionSep1 = Separator(mnuOption, "mnuOptionSep1");
    mnuShowTopMost = CheckItem(mnuOption, "mnuShowTopMost", QStringLiteral("インジケータを常に手前に表示する(&I)"), true);
    mnuShowLongRunInfo = CheckItem(mnuOption, "mnuShowLongRunInfo", QStringLiteral("インジケータにLongRun情報を表示する(&L)"), true);
    mnuIndicatorPos = Submenu(mnuOption, "mnuIndicatorPos", QStringLiteral("インジケータの位置(&P)"));
    const char* corners[] = {"左上(&0)", "右上(&1)", "左下(&2)", "右下(&3)"};
    for (int i = 0; i < 4; ++i) {
        mnuIndicatorPosList[std::size_t(i)] = CheckItem(mnuIndicatorPos, "", QString::fromUtf8(corners[i]), false);
        mnuIndicatorPosList[std::size_t(i)]->setObjectName(Indexed("mnuIndicatorPosList", i));
    }
    mnuUseLayeredWindow = CheckItem(mnuOption, "mnuUseLayeredWindow", QStringLiteral("インジケータを半透明で表示する(&Y)"), true);
    mnuOptionSep2 = Separator(mnuOption, "mnuOptionSep2");
    mnuUseSSTP = CheckItem(mnuOption, "mnuUseSSTP", QStringLiteral("SSTPを使用する(&S)"), false);
    mnuSSTPProtocol = Submenu(mnuOption, "mnuSSTPProtocol", QStringLiteral("優先するプロトコル(&R)"));
    const char* protocols[] = {"Direct SSTP(&D)", "SEND/1.1(&1)"};
    for (int i = 0; i < 2; ++i) {
        mnuSSTPProtocolList[std::size_t(i)] = CheckItem(mnuSSTPProtocol, "", QString::fromUtf8(protocols[i]), false);
        mnuSSTPProtocolList[std::size_t(i)]->setObjectName(Indexed("mnuSSTPProtocolList", i));
    }
    mnuSSTPProtocolSep0 = Separator(mnuSSTPProtocol, "mnuSSTPProtocolSep0");
    mnuSendToAllServer = CheckItem(mnuSSTPProtocol, "mnuSendToAllServer", QStringLiteral("すべてのサーバーに送信する(&C)"), false);
    mnuOptionSep3 = Separator(mnuOption, "mnuOptionSep3");
    mnuUseHotkey = CheckItem(mnuOption, "mnuUseHotkey", QStringLiteral("Hotkeyを使用する(&K)"), true);

    mnuPowerManagement = Submenu(mnuMain, "mnuPowerManagement", QStringLiteral("省電力の制御(&P)"));
    mnuStandby = Item(mnuPowerManagement, "mnuStandby", QStringLiteral("スタンバイ(&S)"));
    mnuHibernate = Item(mnuPowerManagement, "mnuHibernate", QStringLiteral("休止状態(&H)"));

    mnuLongRun = Submenu(mnuMain, "mnuLongRun", QStringLiteral("LongRunの制御(&L)"));
    mnuProfileOptions = Item(mnuLongRun, "mnuProfileOptions", QStringLiteral("PowerProfileの設定(&L)..."));
    mnuLongRunSep0 = Separator(mnuLongRun, "mnuLongRunSep0");
    mnuLongRunPerformance = CheckItem(mnuLongRun, "mnuLongRunPerformance", QStringLiteral("ハイ パワー設定(&P)"), false);
    mnuLongRunEconomy = CheckItem(mnuLongRun, "mnuLongRunEconomy", QStringLiteral("エコノミー設定(&E)"), false);
    mnuLongRunSep1 = Separator(mnuLongRun, "mnuLongRunSep1");
    mnuLongRunMax = CheckItem(mnuLongRun, "mnuLongRunMax", QStringLiteral("最高パフォーマンス固定(&M)"), false);
    mnuLongRunMin = CheckItem(mnuLongRun, "mnuLongRunMin", QStringLiteral("最低パフォーマンス固定(&N)"), false);
    mnuLongRunSep2 = Separator(mnuLongRun, "mnuLongRunSep2");
    QAction* placeholder = CheckItem(mnuLongRun, "", QStringLiteral("(dummy)"), false);
    placeholder->setObjectName(Indexed("mnuProfileList", 0));
    mnuProfileList.push_back(placeholder);

    mnuMainSep1 = Separator(mnuMain, "mnuMainSep1");
    mnuVersionInfo = Item(mnuMain, "mnuVersionInfo", QStringLiteral("バージョン情報(&A)..."));
    mnuMainSep2 = Separator(mnuMain, "mnuMainSep2");
    mnuExit = Item(mnuMain, "mnuExit", QStringLiteral("終了(&X)"));
}

QSystemTrayIcon* FrmMain::trayIcon()
{
    if (!trayIcon_) {
        trayIcon_ = new QSystemTrayIcon(this);
        trayIcon_->setObjectName(QStringLiteral("trayIcon"));
        connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger: Q_EMIT trayMessage(traymsg::LeftButtonUp); break;
            case QSystemTrayIcon::DoubleClick: Q_EMIT trayMessage(traymsg::LeftButtonDoubleClick); break;
            case QSystemTrayIcon::Context: Q_EMIT trayMessage(traymsg::RightButtonUp); break;
            default: break;
            }
        });
    }
    return trayIcon_;
}

} // namespace nembra
