/*
 * Maps error numbers to fixed Japanese texts, which ProgramError's constructor uses when it is
 * given an empty description.
 */
#include "error/ProgramError.h"

namespace nembra {

QString ErrorDescription(int number)
{
    switch (number) {
    case err::InvalidCall: return QStringLiteral("プロシージャの呼び出し、または引数が不正です。");
    case err::Overflow: return QStringLiteral("オーバーフローしました。");
    case err::SubscriptOutOfRange: return QStringLiteral("インデックスが有効範囲にありません。");
    case err::TypeMismatch: return QStringLiteral("型が一致しません。");
    case err::FileNotFound: return QStringLiteral("ファイルが見つかりません。");
    case err::PermissionDenied: return QStringLiteral("書き込みできません。");
    case err::PathFileAccess: return QStringLiteral("パス名またはファイル名が無効です。");
    case err::ControlArrayElementMissing: return QStringLiteral("コントロール配列の要素が存在しません。");
    case err::EntryPointNotFound: return QStringLiteral("DLL のエントリ ポイントが見つかりません。");
    // A number without a case of its own, such as 7, gets this general text, so the result is
    // never empty.
    default: return QStringLiteral("アプリケーション定義またはオブジェクト定義のエラーです。");
    }
}

} // namespace nembra
