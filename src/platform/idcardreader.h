#pragma once
// Second-generation identity card reader. The new-tenant dialog drives it:
// open the port, read one card's fields and photo, close the port.
#include <QByteArray>
#include <QString>
#include <optional>

namespace lk {

// The fields the program takes from a card.
struct IdCardFields {
    QString name;
    QString sex;
    QString nation;
    QString address;
    QString idNumber;
    QString photoPath;  // file the reader wrote the photo to (may be empty)
};

// Size of the record a reader driver fills, and the layout of its fields:
// fixed-width GBK text padded with NUL bytes.
constexpr int kIdCardRecordSize = 547;
// Takes the fields out of such a record (text before the first NUL, blanks
// and control characters trimmed). A shorter record gives empty fields.
IdCardFields parseIdCardRecord(const QByteArray& record);

class IdCardReader {
public:
    // The reader's port number.
    static constexpr int kPort = 1001;

    virtual ~IdCardReader() = default;
    // False when no reader driver is installed: every other call then fails.
    virtual bool isAvailable() const = 0;
    // Photo options, made when the new-tenant dialog is shown.
    virtual void preparePhoto() = 0;
    // True when the port is open.
    virtual bool openPort(int port) = 0;
    // Reads the card on the reader; nothing when it could not be read.
    virtual std::optional<IdCardFields> readCard(int port) = 0;
    virtual void closePort(int port) = 0;
    // The folder the reader writes its photos into; the program deletes a
    // photo only there ("" : nowhere).
    virtual QString photoFolder() const { return {}; }
};

// The reader of a machine without a reader driver.
class NoIdCardReader : public IdCardReader {
public:
    bool isAvailable() const override { return false; }
    void preparePhoto() override {}
    bool openPort(int) override { return false; }
    std::optional<IdCardFields> readCard(int) override { return std::nullopt; }
    void closePort(int) override {}
};

}  // namespace lk
