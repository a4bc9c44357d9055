#pragma once
// The reader library's calls, and the reader that drives them in the order
// the new-tenant dialog needs. A machine without the vendor's library has no
// device; tests and demonstrations use the simulated one.
#include "platform/idcardreader.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lk {

// The operations of the reader library, by their exported names.
class IdCardDevice {
public:
    virtual ~IdCardDevice() = default;
    virtual int Syn_SetPhotoPath(int option, char* path256) = 0;
    virtual int Syn_SetPhotoType(int type) = 0;
    virtual int Syn_SetPhotoName(int type) = 0;
    virtual int Syn_OpenPort(int port) = 0;  // 0: open
    virtual int Syn_ClosePort(int port) = 0;
    virtual int Syn_SetSexType(int type) = 0;
    virtual int Syn_SetNationType(int type) = 0;
    virtual int Syn_SetBornType(int type) = 0;
    virtual int Syn_SetUserLifeBType(int type) = 0;
    virtual int Syn_SetUserLifeEType(int type, int option) = 0;
    virtual int Syn_SetMaxRFByte(int port, unsigned char bytes, int ifOpen) = 0;
    virtual int Syn_StartFindIDCard(int port, unsigned char* buf4, int ifOpen) = 0;
    virtual int Syn_SelectIDCard(int port, unsigned char* buf8, int ifOpen) = 0;
    // Fills the kIdCardRecordSize-byte record; 0: filled.
    virtual int Syn_ReadMsg(int port, int ifOpen, char* record) = 0;
    // The folder the device writes photos into.
    virtual QString photoFolder() const = 0;
};

// IdCardReader over a device: the port settings after opening, the card
// search before reading, the record parsed.
class DeviceIdCardReader : public IdCardReader {
public:
    explicit DeviceIdCardReader(IdCardDevice* device) : m_device(device) {}
    bool isAvailable() const override { return m_device != nullptr; }
    void preparePhoto() override;
    bool openPort(int port) override;
    std::optional<IdCardFields> readCard(int port) override;
    void closePort(int port) override;
    QString photoFolder() const override;

private:
    IdCardDevice* m_device;
};

// A reader on the desk, in software: a card is "placed" by setting `card`;
// the photo bytes are written into the photo folder as the library would.
// Every call is logged by name.
class SimulatedIdCardDevice : public IdCardDevice {
public:
    explicit SimulatedIdCardDevice(QString photoFolder) : m_folder(std::move(photoFolder)) {}

    struct Card {
        QString name, sex, nation, birth, address, idNumber;
        QByteArray photo;  // image file bytes; empty: no photo written
    };
    std::optional<Card> card;  // nothing on the reader when empty
    bool connected = true;     // false: the port does not open
    QStringList calls;

    // The record the library fills for a card: fixed-width GBK fields.
    static QByteArray makeRecord(const Card& c, const QString& photoPath);

    int Syn_SetPhotoPath(int option, char*) override { return log("Syn_SetPhotoPath", option); }
    int Syn_SetPhotoType(int t) override { return log("Syn_SetPhotoType", t); }
    int Syn_SetPhotoName(int t) override { return log("Syn_SetPhotoName", t); }
    int Syn_OpenPort(int port) override;
    int Syn_ClosePort(int port) override;
    int Syn_SetSexType(int t) override { return log("Syn_SetSexType", t); }
    int Syn_SetNationType(int t) override { return log("Syn_SetNationType", t); }
    int Syn_SetBornType(int t) override { return log("Syn_SetBornType", t); }
    int Syn_SetUserLifeBType(int t) override { return log("Syn_SetUserLifeBType", t); }
    int Syn_SetUserLifeEType(int t, int o) override;
    int Syn_SetMaxRFByte(int port, unsigned char bytes, int ifOpen) override;
    int Syn_StartFindIDCard(int port, unsigned char* buf4, int ifOpen) override;
    int Syn_SelectIDCard(int port, unsigned char* buf8, int ifOpen) override;
    int Syn_ReadMsg(int port, int ifOpen, char* record) override;
    QString photoFolder() const override { return m_folder; }

private:
    int log(const char* name, int a);
    QString m_folder;
    bool m_open = false;
};

}  // namespace lk
