// Hands work to the GTK main thread: post and forget, or post and wait for the result (never call
// the waiting form on the main thread itself).
#pragma once

#include <glib.h>

#include <functional>
#include <future>
#include <memory>

namespace zelku {

inline void post_to_main(std::function<void()> work) {
  auto* task = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
          // Main-loop callbacks must not throw into GLib.
        }
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

template <class T>
T run_on_main_and_wait(std::function<T()> work) {
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> result = promise->get_future();
  post_to_main([promise, work = std::move(work)] { promise->set_value(work()); });
  return result.get();
}

}  // namespace zelku
