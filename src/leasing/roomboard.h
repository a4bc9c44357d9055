#pragma once
// What the room board shows: one cell per room with a picture for its state,
// the lists of its filters, and the details note of a selected room.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace lk::leasing {

enum class RoomPicture { Vacant, Reserved, Let, Due };

// "pic/wr.bmp", "pic/yd.bmp", "pic/yr.bmp", "pic/bj.bmp".
QString pictureFile(RoomPicture p);
// Room number and use, each trimmed, joined by one blank.
QString cellCaption(const QString& fjbh, const QString& fjyt);

struct BoardCell {
    QString fjbh;  // as stored; actions look the room up by it
    QString caption;
    // Vacant and reserved by the state word; a let room (or one with any other
    // word) shows "due" when it is let and its alarm date is on or before today.
    RoomPicture picture = RoomPicture::Let;
};

enum class BoardOrder { Entry, Location };  // by iid; by area, building, unit, number

struct BoardFilter {
    enum Kind { All, Area, Building, Room } kind = All;
    QString value;
};

// One query; the due test is part of it.
std::vector<BoardCell> loadBoard(Tdbhouse& db, const QDate& today, const BoardFilter& filter, BoardOrder order);

QStringList areaList(Tdbhouse& db);      // "所有" then the areas, in entry order
QStringList roomNumbers(Tdbhouse& db);   // every room number, in entry order
QStringList buildingList(Tdbhouse& db);  // "所有" then the distinct buildings

// The details note of a selected room.
struct PopupNote {
    QString title;
    int width = 0;
    int height = 0;
    QString text;  // lines separated by "\r\n"
};
PopupNote popupFor(const Record& room, double paidTotal, const QDateTime& now);
// Reads the room row and its tenant's paid total; invalid note (empty title)
// when the room is gone.
PopupNote popupForRoom(Tdbhouse& db, const QString& fjbh, const QDateTime& now);

}  // namespace lk::leasing
