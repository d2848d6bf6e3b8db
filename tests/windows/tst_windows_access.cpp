// What only Windows shows about the configuration file: its owner and its access list decide whether the role
// password in it is used (the POSIX modes are the Linux suite's).

#include "DatabaseError.h"
#include "RolePassword.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace {
// Gives the file the access list written in SDDL ("D:P(A;;FA;;;OW)": protected, full access for the owner).
bool setAccess(const QString &path, const wchar_t *sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD r = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return r == ERROR_SUCCESS;
}
// The file's owner and access list as the system reports them, in SDDL.
QString accessOf(const QString &path)
{
    std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    LPWSTR text = nullptr;
    QString out;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        out = QString::fromWCharArray(text);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return out;
}
} // namespace

class TestWindowsAccess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void configurationFileAccessList_data();
    void configurationFileAccessList();
};

void TestWindowsAccess::configurationFileAccessList_data()
{
    QTest::addColumn<QString>("sddl");
    QTest::addColumn<QString>("refusal"); // empty: the password is used
    QTest::newRow("owner only") << "D:P(A;;FA;;;OW)" << QString();
    QTest::newRow("owner, system and administrators") << "D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)" << QString();
    QTest::newRow("everyone may read") << "D:P(A;;FA;;;OW)(A;;FR;;;WD)" << QStringLiteral("pode ser lido por outros usuários");
    QTest::newRow("the users may write") << "D:P(A;;FA;;;OW)(A;;FW;;;BU)" << QStringLiteral("pode ser lido por outros usuários");
    QTest::newRow("no access list at all") << "D:NO_ACCESS_CONTROL" << QStringLiteral("pode ser lido por outros usuários");
}

void TestWindowsAccess::configurationFileAccessList()
{
    QFETCH(QString, sddl);
    QFETCH(QString, refusal);
    qunsetenv("PRECIFICACAO_ROLE_PASSWORD");
    RolePassword::forget();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("precificação.conf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("ROLE_PASSWORD=SEGREDO31\n");
    f.close();
    QVERIFY2(setAccess(path, reinterpret_cast<const wchar_t *>(sddl.utf16())), "the access list was not set");
    const QString kept = accessOf(path);
    if (!refusal.isEmpty()) {
        // Wine keeps no access list of its own: it shows one made from the file's POSIX mode (the owner, the
        // system, and "everyone" for the others' bits), so a group's entry or an absent list cannot be made there.
        const QString ownerOnly = [&] {
            setAccess(path, L"D:P(A;;FA;;;OW)");
            const QString a = accessOf(path);
            setAccess(path, reinterpret_cast<const wchar_t *>(sddl.utf16()));
            return a;
        }();
        if (kept == ownerOnly) QSKIP(qPrintable(QStringLiteral("this system does not keep that access list (it shows %1)").arg(kept)));
    }
    qputenv("PRECIFICACAO_CONFIG", path.toLocal8Bit());
    QString said;
    QString password;
    try {
        password = RolePassword::read();
    } catch (const DatabaseError &e) {
        said = e.message();
    }
    qunsetenv("PRECIFICACAO_CONFIG");
    setAccess(path, L"D:P(A;;FA;;;OW)"); // so that the folder can go
    if (refusal.isEmpty()) {
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QCOMPARE(password, QStringLiteral("SEGREDO31"));
    } else {
        QVERIFY2(said.contains(refusal), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Propriedades > Segurança")), qPrintable(said));
        QVERIFY(!said.contains(QLatin1String("SEGREDO31")));
    }
}

QTEST_GUILESS_MAIN(TestWindowsAccess)
#include "tst_windows_access.moc"
