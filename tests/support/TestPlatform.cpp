#include "TestPlatform.h"

#include "diag/ProgramError.h"

#include <QDialog>

namespace nembra::test {

bool MemoryFileSystem::writable(const QString& path, QString* error) const
{
    for (const QString& folder : readOnly) {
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

bool MemoryFileSystem::makePath(const QString& folder)
{
    madePaths << folder;
    return writable(folder + u'/', nullptr);
}

MsgResult ScriptedMessageBoxes::msgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title)
{
    shown.push_back(Shown{text, buttons, icon, title});
    if (onShow)
        onShow(shown.back());
    if (answers.empty())
        return MsgResult::Ok;
    const MsgResult r = answers.front();
    answers.erase(answers.begin());
    return r;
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

TestPlatform::TestPlatform()
{
    fonts.installed = {QStringLiteral("MS UI Gothic"), QStringLiteral("Tahoma")};
}

QString TestPlatform::storeText() const
{
    const auto it = files.files.find(storePath());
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
        const QString& line = ctx.log.at(i);
        const qsizetype first = line.indexOf(u'\t');
        const qsizetype second = first < 0 ? -1 : line.indexOf(u'\t', first + 1);
        out << (second < 0 ? line : line.left(first + 1) + line.mid(second + 1));
    }
    return out;
}

} // namespace nembra::test
