# Precompiled headers for a build without a compiler cache (a fresh CI
# clone): the Qt and standard headers nearly every file includes are parsed
# once per tree instead of once per file. Two headers are made, one without
# and one with the widgets, each by a small target of its own; every other
# C++ target of the project reuses one of them (REUSE_FROM), chosen by
# whether it links Qt Widgets. New targets need nothing: this runs over all
# targets once they are defined. A compiler cache and precompiled headers do
# not mix (the cache would miss on every file), so scripts/build turns this
# on only where it uses no cache.

set(VELMORA_PCH_CORE
  <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUuid> <QVariant>
  <algorithm> <atomic> <cmath> <cstdint> <functional> <map> <memory> <mutex> <optional>
  <string> <utility> <vector>)
set(VELMORA_PCH_WIDGETS ${VELMORA_PCH_CORE}
  <QColor> <QFont> <QFontMetricsF> <QImage> <QMouseEvent> <QPainter> <QPainterPath>
  <QApplication> <QLabel> <QWidget>)

set(pch_source ${CMAKE_CURRENT_BINARY_DIR}/velmora_pch.cpp)
file(WRITE ${pch_source} "// Only here to carry the precompiled headers.\n")
add_library(velmora_pch_core STATIC ${pch_source})
target_link_libraries(velmora_pch_core PRIVATE Qt6::Core)
target_precompile_headers(velmora_pch_core PRIVATE ${VELMORA_PCH_CORE})
add_library(velmora_pch_widgets STATIC ${pch_source})
target_link_libraries(velmora_pch_widgets PRIVATE Qt6::Widgets)
target_precompile_headers(velmora_pch_widgets PRIVATE ${VELMORA_PCH_WIDGETS})

# velmora_links_widgets(TARGET OUT): whether TARGET links Qt Widgets, itself
# or through the project's libraries.
function(velmora_links_widgets target out)
  set(seen "")
  set(queue ${target})
  set(found FALSE)
  while(queue AND NOT found)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current ${aliased})
    endif()
    if(current STREQUAL "Qt6::Widgets")
      set(found TRUE)
      break()
    endif()
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
    else()
      set(direct "")
    endif()
    get_target_property(usage ${current} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS direct usage)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item AND NOT item MATCHES "NOTFOUND$" AND NOT item MATCHES "^\\$<")
        list(APPEND queue ${item})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(velmora_collect_targets dir out)
  get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    velmora_collect_targets(${sub} more)
    list(APPEND here ${more})
  endforeach()
  set(${out} ${here} PARENT_SCOPE)
endfunction()

velmora_collect_targets(${PROJECT_SOURCE_DIR} all_targets)
foreach(target IN LISTS all_targets)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$"
     OR target MATCHES "^velmora_pch_")
    continue()
  endif()
  # The fuzz target (sanitizer flags of its own) keeps its headers.
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options MATCHES "-fsanitize")
    continue()
  endif()
  velmora_links_widgets(${target} widgets)
  if(widgets)
    target_precompile_headers(${target} REUSE_FROM velmora_pch_widgets)
  else()
    target_precompile_headers(${target} REUSE_FROM velmora_pch_core)
  endif()
endforeach()
