// Opening a network file on a thread of its own.
#include "open_job.h"

#include <QMetaObject>

#include <utility>

#include "network_view.h"

namespace netrel::ui {

TOpenJob::TOpenJob(QObject* receiver, std::filesystem::path file, std::function<void()> finished)
    : receiver_(receiver), finished_(std::move(finished)), thread_([this, file = std::move(file)] {
          try {
              TOpenedNetwork opened{load_any_network_file(file), std::nullopt};
              const TNetworkFile& read = opened.loaded.file;
              // A graph file's nodes are laid out once, so that every diagram
              // and a saved file agree; a network file's when it has no places.
              if (opened.loaded.graph || (!read.positions && !fits_version1(read.network)))
                  opened.layout = default_positions(read.network);
              result = std::move(opened);
          } catch (...) {
              error = std::current_exception();
          }
          QMetaObject::invokeMethod(receiver_, finished_, Qt::QueuedConnection);
      }) {}

TOpenJob::~TOpenJob() { thread_.join(); }

}  // namespace netrel::ui
