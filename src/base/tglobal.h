#pragma once
#include <QString>
#include <QStringList>

#include <optional>

namespace lk {

// Rent reminder lead days (ss_zjts) as typed: empty means 5; otherwise a
// whole number from 0 to kMaxLeadDays, else nothing.
constexpr int kMaxLeadDays = 3650;
std::optional<int> parseLeadDays(const QString& text);

// The machine-local settings over the INI file beside the executable.
// Read once at creation; every change is written at once with SaveSettings.
class TGlobal {
public:
    explicit TGlobal(const QString& iniFileName);
    ~TGlobal();  // saves once more, when saveWhenFreed; errors are swallowed here

    void LoadSettings();
    // Writes the whole file under a temporary name beside it and moves that
    // over it; throws AppError when the file cannot be written.
    void SaveSettings();

    QString iniFileName;
    // Cleared by a start that was refused: the file stays as it was found.
    bool saveWhenFreed = true;

    QString strfd, server_name, strzdjf, strlab1, strlab2, strlab3, strlab4, strlab5, strjfz, stryjezjf, str_server,
        strmj, strdysd, strfdxr, strdxgg, icom, strdxnr, strautopath, strjczy, ss_zjts;

    // Deployment setting kept outside the "Judge" table: the password the
    // seeded operator starts with.
    QString initialOperatorPassword;

    // The twenty keys in the order they are written.
    static const QStringList& keyOrder();
    // Removes what a save cut off by a kill left beside the file: the
    // temporary files of its saves (".lodgekeel.XXXXXX.tmp", six letters or
    // digits, empty or holding settings), and nothing else: not a copy the
    // office keeps ("lodgekeel.ini.bak", "lodgekeel.ini.202612"), nor a save
    // still under way. Returns the files removed.
    static QStringList removeSaveLeftovers(const QString& iniFileName);

private:
    QString* field(const QString& key);
    QStringList m_otherLines;        // sections other than Judge/Deploy, kept verbatim
    // The Deploy section as found but for InitialOperatorPassword: the
    // office's comments and keys this version does not read, verbatim.
    QStringList m_deployLines;
};

}  // namespace lk
