// Turns SIGINT and SIGTERM into a Qt signal on the GUI thread, so that a service manager's
// stop request runs the same path as closing the window. POSIX only; one instance per process.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace rxwi {

class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    // Installs the handlers; GUI thread only.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

  signals:
    void terminationRequested();

  private:
    void onReadable();

    QSocketNotifier* notifier_ = nullptr;  // owned by this object as its Qt child
};

}  // namespace rxwi
