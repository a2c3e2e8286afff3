# minizip (zlib's unzip front end) and the LZMA SDK's 7z decoder, compiled for the target
# from the Debian source packages that scripts/setup.sh unpacks into .deps/. They keep
# their own flags: our warning set is for our code.
set(QZT_DEPS_DIR ${CMAKE_SOURCE_DIR}/.deps)
foreach(marker minizip/unzip.c 7zip/C/7zDec.c)
  if(NOT EXISTS ${QZT_DEPS_DIR}/${marker})
    message(FATAL_ERROR "${QZT_DEPS_DIR}/${marker} is missing: run scripts/setup.sh (as root) "
                        "to fetch the minizip and 7-Zip sources")
  endif()
endforeach()

# The static zlib: the import library would tie every program to zlib1.dll.
find_library(QZT_ZLIB_STATIC NAMES libz.a REQUIRED)

set(minizip_dir ${QZT_DEPS_DIR}/minizip)
add_library(minizip STATIC ${minizip_dir}/ioapi.c ${minizip_dir}/unzip.c)
target_include_directories(minizip SYSTEM PUBLIC ${minizip_dir})
target_link_libraries(minizip PUBLIC ${QZT_ZLIB_STATIC})

set(lzma_dir ${QZT_DEPS_DIR}/7zip/C)
add_library(sevenzip_decoder STATIC
  ${lzma_dir}/7zArcIn.c
  ${lzma_dir}/7zBuf.c
  ${lzma_dir}/7zCrc.c
  ${lzma_dir}/7zCrcOpt.c
  ${lzma_dir}/7zDec.c
  ${lzma_dir}/7zStream.c
  ${lzma_dir}/Bcj2.c
  ${lzma_dir}/Bra.c
  ${lzma_dir}/Bra86.c
  ${lzma_dir}/BraIA64.c
  ${lzma_dir}/CpuArch.c
  ${lzma_dir}/Delta.c
  ${lzma_dir}/Lzma2Dec.c
  ${lzma_dir}/LzmaDec.c
  ${lzma_dir}/Ppmd7.c
  ${lzma_dir}/Ppmd7Dec.c
)
target_compile_definitions(sevenzip_decoder PRIVATE Z7_PPMD_SUPPORT)
target_include_directories(sevenzip_decoder SYSTEM PUBLIC ${lzma_dir})
