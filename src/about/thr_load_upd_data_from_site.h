// TThrLoadUpdDataFromSite: one run of the update check on a thread of its own. It fetches the
// update document from the update service (only when Download is set, a service address is
// set and there is a project key to open the reply with), hands a document that opens to
// StoreUpdResult, and has the stored record read back; the database work runs on the GUI
// thread through blocking hand-offs.
//
// Created by TObjUpdChkTimer::StartCheck on the GUI thread as a child of the update-check
// object, filled, started, and freed (deleteLater) once it has ended. The public fields are
// set before start() and not touched from outside afterwards.
#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

namespace rxwi {

class TObjUpdChkTimer;

class TThrLoadUpdDataFromSite : public QThread {
  public:
    // owner is also the parent; it outlives the run (its destructor waits for it).
    TThrLoadUpdDataFromSite(TObjUpdChkTimer& owner, bool download);
    ~TThrLoadUpdDataFromSite() override;

    QString URL;              // the service address, UpdChkURL at creation
    bool Download;            // whether this run contacts the service
    bool KeepStored = false;  // the received document is not newer than the one held
    QString ExeName;          // the program file, fetched from the GUI thread when the run begins

  protected:
    void run() override;

  private:
    bool CanDownload() const;

    TObjUpdChkTimer& owner_;
};

}  // namespace rxwi
