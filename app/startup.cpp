#include "app/startup.h"

#include <pthread.h>

#include <cstring>
#include <optional>

#include "shell/runtime/application.h"
#include "shell/core/fatal.h"
#include "update/file_size_signal.h"

namespace korvi::app {
namespace {

constexpr size_t kConstructionStack = size_t{8} * 1024 * 1024;

struct Construction {
  const config::ContextOptions* options = nullptr;
  std::optional<webshell::Context> context;
};

// Builds the configuration on a thread of its own with an 8 MiB stack; a fault there is
// fatal for the whole process.
webshell::Context construct_context(const config::ContextOptions& options) {
  Construction job{&options, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConstructionStack);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<Construction*>(data);
        job->context = config::build_app_context(*job->options);
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) webshell::fatal("unable to create thread with 8MiB stack", std::strerror(rc));
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

}  // namespace

void start_application(SetupParams params, const config::ContextOptions& context_options,
                       webshell::CommandHandler handler) {
  // An installer write over the file-size limit must fail as an error, not kill the process.
  update::ignore_file_size_signal();
  webshell::AppBuilder builder;
  builder.setup([params = std::move(params)](webshell::App& app) { return setup_main_window(app, params); });
  builder.invoke_handler(std::move(handler));
  webshell::Context context = construct_context(context_options);
  webshell::Failure failure = builder.run(std::move(context));
  webshell::fatal("error while running korvi desktop shell", failure.message);
}

}  // namespace korvi::app
