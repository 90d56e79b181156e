if(SIRM_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(SIRM_SANITIZE STREQUAL "thread")
  # TSan does not model std::atomic_thread_fence, and Boost.Asio's reference counts release with fetch_sub and
  # acquire with a fence, so every executor or handler freed on another thread than its last user was reported.
  # Without std::atomic Asio counts with acquire-release read-modify-writes, which TSan follows. g++ warns
  # (-Wtsan) on any fence that is left, so none slips in unseen.
  add_compile_definitions(BOOST_ASIO_DISABLE_STD_ATOMIC)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT SIRM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "SIRM_SANITIZE must be empty, 'address' or 'thread', not '${SIRM_SANITIZE}'")
endif()
