# Build-time configuration: the one place where endpoints and the product version are set.
set(QM_PRODUCT_VERSION "0.7.5+14" CACHE STRING "Product version shown to users and compared by the update check")
set(QM_REGISTRY_BASE_URL "https://registry.quillmar.app/api/v1" CACHE STRING "Provider registry base address (HTTPS)")
set(QM_WEB_DOMAIN "quillmar.app" CACHE STRING "The maker's web domain")
set(QM_TRUSTED_UPDATE_HOSTS "quillmar.app;downloads.quillmar.app" CACHE STRING "Hosts an installer may be downloaded from")
set(QM_EXTRA_CA_FILE "" CACHE FILEPATH "Extra CA certificate to trust (demo and test builds only)")

if(NOT QM_REGISTRY_BASE_URL MATCHES "^https://")
  message(FATAL_ERROR "QM_REGISTRY_BASE_URL must be an https:// address")
endif()

string(REPLACE ";" "\"}, std::string_view{\"" QM_TRUSTED_UPDATE_HOSTS_LIST "${QM_TRUSTED_UPDATE_HOSTS}")
configure_file(${CMAKE_SOURCE_DIR}/src/core/config/build_config.h.in
               ${CMAKE_BINARY_DIR}/generated/core/config/build_config.h @ONLY)
