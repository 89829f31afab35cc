/*
 * Loads the power profiles and their selection from the settings store into the AppContext and
 * writes them back. Profiles lie under numbered keys counted from 0 and their number is not
 * stored: reading goes on until a name is empty, so writing has to give every profile a name. The
 * two vectors for the power supplies use index 1 for AC and index 0 for DC in both directions.
 */
#include "profiles/ProfileStore.h"

#include "core/AppContext.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "diag/StringFunctions.h"
#include "error/ProgramError.h"

namespace nembra {

namespace {

const QString kSection = QStringLiteral("Nembra_2\\Profile");
const QString kModule = QStringLiteral("mdlCommon");

} // namespace

void LoadProfile(AppContext& ctx)
{
    LogScope scope(ctx, kModule, QStringLiteral("LoadProfile"));
    try {
        // Known sizes come first: Profiles has its element 0 even when nothing is stored, and both
        // settings vectors have the two elements that the plain indexing below needs.
        ctx.Profiles.assign(1, PowerProfile{});
        ctx.env.UseDefault.assign(2, false);
        ctx.env.ProfileSetting.assign(2, 0);

        int i = -1;
        QString lastName = QStringLiteral("Nothing");
        while (!lastName.isEmpty()) {
            ++i;
            lastName = GetSetting(ctx, kSection, IndexedKey("Name(", i), {});
            const QString name = TrimSpaces(lastName);
            // A name of blanks alone does not end the loop, since lastName is tested untrimmed.
            // With the names "A", " " and "C" the vector grows to 3, element 1 stays a default
            // PowerProfile and C keeps its index 2.
            if (name.isEmpty())
                continue;
            if (ctx.Profiles.size() < std::size_t(i) + 1)
                ctx.Profiles.resize(std::size_t(i) + 1);
            // Taken only after the resize, which may move the elements.
            PowerProfile& p = ctx.Profiles[std::size_t(i)];
            p.Name = name;
            p.MinFreq = GetInteger16Setting(ctx, kSection, IndexedKey("MinFreq(", i), QStringLiteral("0"));
            p.MaxFreq = GetInteger16Setting(ctx, kSection, IndexedKey("MaxFreq(", i), QStringLiteral("0"));
        }
        ctx.Profiles.shrink_to_fit(); // grown one by one, it holds up to twice what it needs

        ctx.env.ProfileSetting[1] = GetInteger16Setting(ctx, kSection, QStringLiteral("ProfileSetting_AC"), QStringLiteral("1"));
        ctx.env.ProfileSetting[0] = GetInteger16Setting(ctx, kSection, QStringLiteral("ProfileSetting_DC"), QStringLiteral("2"));
        ctx.env.UseDefault[1] = GetBooleanSetting(ctx, kSection, QStringLiteral("UseDefault_AC"), QStringLiteral("True"));
        ctx.env.UseDefault[0] = GetBooleanSetting(ctx, kSection, QStringLiteral("UseDefault_DC"), QStringLiteral("True"));
    } catch (const ProgramError& e) {
        OnErrorProc(ctx, e.number(), e.description(), kModule, QStringLiteral("LoadProfile"));
    }
    scope.complete();
}

void SaveProfile(AppContext& ctx)
{
    LogScope scope(ctx, kModule, QStringLiteral("SaveProfile"));
    try {
        try {
            // The whole section goes first; otherwise a list that became shorter would leave old
            // numbered names behind for LoadProfile to read.
            DeleteSetting(ctx, kSection);
        } catch (const ProgramError& e) {
            if (e.number() != err::InvalidCall) // a missing section is fine
                throw;
        }
        for (std::size_t i = 0; i < ctx.Profiles.size(); ++i) {
            PowerProfile& p = ctx.Profiles[i];
            // An empty name would end the next load at this index and hide the profiles after it.
            // The substitute, 設定.3 for element 3, is kept in memory too.
            if (TrimSpaces(p.Name).isEmpty())
                p.Name = QStringLiteral("設定.") + QString::number(i);
            SaveSetting(ctx, kSection, IndexedKey("Name(", int(i)), p.Name);
            SaveSetting(ctx, kSection, IndexedKey("MinFreq(", int(i)), QString::number(p.MinFreq));
            SaveSetting(ctx, kSection, IndexedKey("MaxFreq(", int(i)), QString::number(p.MaxFreq));
        }
        SaveSetting(ctx, kSection, QStringLiteral("ProfileSetting_AC"), QString::number(ctx.env.ProfileSetting.at(1)));
        SaveSetting(ctx, kSection, QStringLiteral("ProfileSetting_DC"), QString::number(ctx.env.ProfileSetting.at(0)));
        SaveSetting(ctx, kSection, QStringLiteral("UseDefault_AC"), BooleanText(ctx.env.UseDefault.at(1)));
        SaveSetting(ctx, kSection, QStringLiteral("UseDefault_DC"), BooleanText(ctx.env.UseDefault.at(0)));
    } catch (const std::out_of_range&) {
        // This has to come before OnErrorProc, which ends the program.
        FlushSettingsQuietly(ctx);
        OnErrorProc(ctx, err::SubscriptOutOfRange, ErrorDescription(err::SubscriptOutOfRange), kModule,
                    QStringLiteral("SaveProfile"));
    } catch (const ProgramError& e) {
        FlushSettingsQuietly(ctx);
        OnErrorProc(ctx, e.number(), e.description(), kModule, QStringLiteral("SaveProfile"));
    }
    scope.complete();
}

} // namespace nembra
