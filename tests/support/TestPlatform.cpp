/*
 * Implements the doubles that stand in for the system in tests, plus a few helpers. A test sets
 * the public fields, runs the program's code against the doubles and then reads what they recorded
 * from the same objects. The library doubles check their missing flag before they record or answer
 * anything, so a simulated load failure leaves no trace. The helpers at the end catch a simulated
 * process end, strip times from the log, delete forms, build version blocks and wait on the event
 * loop.
 */
#include "TestPlatform.h"

#include "error/ProgramError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <cstring>

namespace nembra::test {

bool MemoryFileSystem::writable(const QString& path, QString* error) const
{
    for (const QString& folder : readOnly) {
        // The match is on the start of the path's text, so an entry also covers the folders below
        // it.
        if (path.startsWith(folder)) {
            if (error)
                *error = path + QStringLiteral(": read-only");
            return false;
        }
    }
    return true;
}

bool MemoryFileSystem::writeFileAtomic(const QString& path, const QByteArray& data, QString* error)
{
    if (!writable(path, error))
        return false;
    // Only writes that succeed are counted; a refused one has already returned.
    ++atomicWrites;
    files[path] = data;
    return true;
}

bool MemoryFileSystem::writeFile(const QString& path, const QByteArray& data, QString* error)
{
    if (!writable(path, error))
        return false;
    files[path] = data;
    return true;
}

std::optional<QByteArray> MemoryFileSystem::readFile(const QString& path) const
{
    const auto it = files.find(path);
    if (it == files.end())
        return std::nullopt;
    return it->second;
}

QStringList MemoryFileSystem::listFiles(const QString& folder, const QString& prefix, const QString& suffix) const
{
    QStringList names;
    // The closing slash keeps "/log" from matching "/logs/n1.txt". For folder "/log",
    // "/log/n1.txt" gives "n1.txt", while "/log/old/n1.txt" leaves "old/n1.txt" and is dropped for
    // its slash. Names come out in the map's sorted order.
    const QString under = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const auto& [path, data] : files) {
        if (!path.startsWith(under))
            continue;
        const QString name = path.mid(under.size());
        if (!name.contains(u'/') && name.startsWith(prefix) && name.endsWith(suffix))
            names << name;
    }
    return names;
}

bool MemoryFileSystem::removeFile(const QString& path)
{
    // False for a file that does not exist as well as for a read-only one.
    return writable(path, nullptr) && files.erase(path) == 1;
}

bool MemoryFileSystem::makePath(const QString& folder)
{
    // The request is recorded even when refused, and no folder is stored: files need none here.
    // The added slash lets an entry such as "/ro/" match the folder "/ro" itself.
    madePaths << folder;
    return writable(folder + u'/', nullptr);
}

MsgResult ScriptedMessageBoxes::msgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title)
{
    shown.push_back(Shown{text, buttons, icon, title});
    if (onShow)
        onShow(shown.back());
    // Answers are looked at only after onShow returns, so the callback can still set them. They
    // are used up from the front.
    if (answers.empty())
        return MsgResult::Ok;
    const MsgResult r = answers.front();
    answers.erase(answers.begin());
    return r;
}

void ScriptedMessageBoxes::notice(const QString& text, MsgIcon icon, const QString& title)
{
    shown.push_back(Shown{text, MsgButtons::Ok, icon, title});
    if (onShow)
        onShow(shown.back());
}

bool RecordingDesktop::openUrl(const QString& address)
{
    opened << address;
    return openSucceeds;
}

void RecordingDesktop::setClipboardText(const QString& text)
{
    clipboard << text;
}

QString RecordingDesktop::chooseFile(QWidget* parent, const QString& title, const QString& startPath)
{
    choices.push_back(Choice{parent, title, startPath});
    return chosenFile;
}

int RecordingDesktop::runModal(QDialog& dialog)
{
    modal << dialog.objectName();
    // On screen as the real run puts it, so its default button answers Enter.
    dialog.show();
    if (onModal)
        onModal(dialog);
    else
        dialog.close();
    return dialog.result();
}

QString FakeFonts::resolve(const QString& requested) const
{
    ++lookups;
    for (const QString& f : installed)
        if (f.compare(requested, Qt::CaseInsensitive) == 0)
            return f;
    return fallback;
}

void FakeLongRun::check() const
{
    if (missing)
        throw ProgramError(err::FileNotFound, QStringLiteral("ファイルが見つかりません。: libnembra.so"));
}

int32_t FakeLongRun::LongRun_GetStatus(int32_t code, int32_t* a, int32_t* b, int32_t*, int32_t*)
{
    check();
    // Code 3 writes only through a and code 4 only through b, so just that pointer must be valid.
    // Other codes leave the outputs alone and still return 1.
    if (code == 3)
        *a = maxClock;
    if (code == 4)
        *b = minClock;
    return 1;
}

int32_t FakeLongRun::LongRun_GetMode(int16_t* m)
{
    check();
    *m = mode;
    return getModeResult;
}

int32_t FakeLongRun::LongRun_GetCurrentStatus(int32_t* c, int32_t* v, int32_t* l)
{
    check();
    *c = clock;
    *v = voltage;
    *l = load;
    return currentStatusResult;
}

int32_t FakeLongRun::LongRun_GetSetting(int32_t* l, int32_t* h)
{
    check();
    *l = low;
    *h = high;
    return 1;
}

int32_t FakeLongRun::LongRun_ChangeSetting(int32_t l, int32_t h)
{
    check();
    // The new range is kept for LongRun_GetSetting, and the mode moves to 5, so LongRun_GetMode
    // reports a change no LongRun_ChangeMode call made.
    changedSettings.emplace_back(l, h);
    low = l;
    high = h;
    mode = 5;
    return 1;
}

int32_t FakeLongRun::LongRun_ChangeMode(int32_t m)
{
    check();
    changedModes.push_back(m);
    mode = int16_t(m);
    return 1;
}

void FakeSstpLibrary::call(const char* name)
{
    if (missing)
        throw ProgramError(err::FileNotFound, ErrorDescription(err::FileNotFound) + QStringLiteral(": libsstp.so"));
    calls.push_back(QString::fromLatin1(name));
}

int16_t FakeSstpLibrary::InitWinsock()
{
    call("InitWinsock");
    return initResult;
}

int16_t FakeSstpLibrary::CheckSSTPServer()
{
    call("CheckSSTPServer");
    return checkResult;
}

int16_t FakeSstpLibrary::SSTPSendMessage(int32_t* hwnd, const QByteArray& host, const QByteArray& sender,
                                         const QByteArray& script, const QByteArray& extra)
{
    call("SSTPSendMessage");
    // Recorded before onSend runs, so the callback already finds the message in sent. A null hwnd
    // is stored as 0.
    sent.push_back({hwnd ? *hwnd : 0, host, sender, script, extra});
    if (onSend)
        onSend();
    return sendResult;
}

void FakeSstpLibrary::GetLastStatus(char* record)
{
    call("GetLastStatus");
    // The status is padded with spaces or cut to exactly kStatusLength bytes and gets no
    // terminating zero; record must have room for that many.
    const QByteArray padded = status.leftJustified(kStatusLength, ' ', true);
    std::memcpy(record, padded.constData(), kStatusLength);
}

void FakeSstpLibrary::CloseWinsock()
{
    call("CloseWinsock");
}

std::optional<QByteArray> FakeSharedMemory::readMapping(const QString& name, std::size_t maxBytes)
{
    ++reads;
    const auto it = objects.find(name);
    if (it == objects.end())
        return std::nullopt;
    // An object longer than maxBytes is cut, not refused. Reads of absent names count in reads
    // too.
    return it->second.left(qsizetype(maxBytes));
}

std::optional<int64_t> FakeWindowMessages::sendCopyData(uint32_t target, uint64_t wParam, uint32_t dwData,
                                                        const QByteArray& data)
{
    const auto it = windows.find(target);
    // A message to an unknown window is not recorded, so messages holds only delivered ones.
    if (it == windows.end())
        return std::nullopt;
    messages.push_back({target, wParam, dwData, data});
    return it->second;
}

uint32_t FakeWindowMessages::windowHandle(const QObject* window)
{
    const auto it = handles.find(window);
    if (it != handles.end())
        return it->second;
    // The first window asked about gets 1000, the next 1001. Handles a test put in beforehand
    // count as well: after one of those, the first automatic handle is 1001.
    const uint32_t handle = 1000 + uint32_t(handles.size());
    handles.emplace(window, handle);
    return handle;
}

int32_t FakeModules::LoadLibraryA(const QString& name)
{
    calls << QStringLiteral("Load ") + name;
    if (missing.contains(name))
        return 0;
    ++references[name];
    return handleOf(name);
}

int32_t FakeModules::GetModuleHandleA(const QString& name)
{
    calls << QStringLiteral("Handle ") + name;
    // Asking takes no reference. The handle is computed from the name, so it equals the one
    // LoadLibraryA gave.
    return references[name] > 0 ? handleOf(name) : 0;
}

int32_t FakeModules::FreeLibrary(int32_t handle)
{
    calls << QStringLiteral("Free ") + QString::number(handle);
    for (auto& [name, count] : references) {
        // The name is found by computing each handle again. After two loads, two releases return 1
        // and a third returns 0, because the count may not drop below zero.
        if (handle != 0 && handleOf(name) == handle && count > 0 && !stuck.contains(name)) {
            --count;
            return 1;
        }
    }
    return 0;
}

TestPlatform::TestPlatform()
{
    fonts.installed = {QStringLiteral("MS UI Gothic"), QStringLiteral("Tahoma")};
}

QString TestPlatform::storeText() const
{
    const auto it = files.files.find(storePath());
    // A store that was never written reads the same as an empty one.
    return it == files.files.end() ? QString() : QString::fromUtf8(it->second);
}

int ExpectProcessEnd(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ProcessEnded& e) {
        return e.exitCode;
    }
    return -999;
}

QStringList LogWithoutTimes(const AppContext& ctx)
{
    QStringList out;
    for (std::size_t i = 0; i < ctx.log.size(); ++i) {
        const QString line = ctx.log.at(i);
        const qsizetype first = line.indexOf(u'\t');
        const qsizetype second = first < 0 ? -1 : line.indexOf(u'\t', first + 1);
        // Cuts out the field between the first two tabs: in "Cat\t09:05:31\tmod" they stand at 3
        // and 12, which leaves "Cat\tmod". A line with fewer than two tabs stays whole.
        out << (second < 0 ? line : line.left(first + 1) + line.mid(second + 1));
    }
    return out;
}

void DeleteForms(AppContext& ctx)
{
    // Each QPointer is read just before its delete, so a form never made, or already gone with an
    // earlier one, is null and deleting it does nothing.
    for (QPointer<QWidget>* form : {&ctx.forms.frmVersion, &ctx.forms.frmDebug, &ctx.forms.frmIndicator, &ctx.forms.frmMain, &ctx.forms.frmOpening})
        delete form->data();
}

uint32_t FakeVersionResources::GetFileVersionInfoSizeA(const QString& path) const
{
    const auto it = blocks.find(path);
    uint32_t length = 0;
    // An absent path and a malformed block both give 0.
    return it != blocks.end() && IsVersionBlock(it->second, &length) ? length : 0;
}

bool FakeVersionResources::GetFileVersionInfoA(const QString& path, uint32_t size, QByteArray& data) const
{
    const auto it = blocks.find(path);
    if (it == blocks.end())
        return false;
    // At most size bytes are copied and the block is not checked here; for an unknown path data
    // stays as it was.
    data = it->second.left(qsizetype(size));
    return true;
}

QByteArray LibraryVersionBlock(const QString& description, const QString& productVersion)
{
    VersionBlockContent c;
    // Each half holds two 16-bit numbers, so the pair reads 2.0.0.1. The productVersion argument
    // changes only its string, not these.
    c.fixed.dwFileVersionMS = 0x00020000;
    c.fixed.dwFileVersionLS = 0x00000001;
    c.fixed.dwFileType = 2;
    c.strings = {{QStringLiteral("CompanyName"), QStringLiteral("Sorvel Components")},
                 {QStringLiteral("FileDescription"), description},
                 {QStringLiteral("FileVersion"), QStringLiteral("2.00.0001")},
                 {QStringLiteral("InternalName"), QStringLiteral("inner")},
                 {QStringLiteral("LegalCopyright"), QStringLiteral("(C) Sorvel")},
                 {QStringLiteral("LegalTrademarks"), QStringLiteral("TM Sorvel")},
                 {QStringLiteral("OriginalFilename"), QStringLiteral("original")},
                 {QStringLiteral("ProductName"), QStringLiteral("Nembra XP")},
                 {QStringLiteral("ProductVersion"), productVersion}};
    return WriteVersionBlock(c);
}

QString FakeVersionResources::VerLanguageNameA(uint32_t language) const
{
    return language == 0x0411 ? QStringLiteral("日本語") : QString();
}

bool WaitWithEvents(const std::function<bool()>& condition, int ms)
{
    const QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline on each turn, so one that already holds succeeds
    // even with ms at 0, and the last round of events still counts.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace nembra::test
