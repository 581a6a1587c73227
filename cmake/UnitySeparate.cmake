# Unity builds (-DCMAKE_UNITY_BUILD=ON, used by CI) compile several source
# files of a target as one. These files define file-local names that another
# file of their target defines too, so they are compiled on their own.
# CI builds in this mode: a new clash shows there as a redefinition error;
# add the file named in it here.
set(SHOWROOM_UNITY_SEPARATE
  accounts/MyPropsViewController.cpp
  accounts/NameCardPhotoAlbum.cpp
  accounts/RUXOAttentionListViewController.cpp
  accounts/RUXOFeedbackViewController.cpp
  accounts/RUXOLoginViewController.cpp
  accounts/RUXOMySettingViewController.cpp
  accounts/RUXONewNameCardViewController.cpp
  accounts/RUXOPasswordViewController.cpp
  accounts/RUXORegistrationSuccessViewController.cpp
  accounts/SinaWeiboAuth.cpp
  accounts/TencentAuth.cpp
  accounts/WebAuthorizeView.cpp
  app/RUXOAppDelegate.cpp
  app/RUXONoticeView.cpp
  codecs/aac/PsProcess.cpp
  codecs/h264/H264Conceal.cpp
  codecs/h264/H264Deblock.cpp
  codecs/h264/H264Inter.cpp
  colorconv/ColorConvFallback.cpp
  colorconv/ColorConvI420Rgb32Avx2.cpp
  colorconv/ColorConvLoop.cpp
  colorconv/ColorConvLoopBilinearAvx2.cpp
  colorconv/ColorConvRgb16.cpp
  colorconv/ColorConvRgb24.cpp
  colorconv/ColorConvRgb32Yuyv.cpp
  colorconv/ColorConvYuyvTarget.cpp
  engine/GxTexture2D.cpp
  engine/GxTextureAtlas.cpp
  engine/ZipUtils.cpp
  platform/graphics/ImageDecoders.cpp
  platform/partners/TencentOAuth.cpp
  room/RoomChatInput.cpp
  room/RoomSidePanels.cpp
  room/panels/RoomAudienceListView.cpp
  room/panels/RoomCarListView.cpp
  room/panels/SofaButtonListView.cpp
  service/HttpSyncRequest.cpp
  service/LoginUserInfoMgr.cpp
  sound/SfxAudioManager.cpp
  sound/SfxMp3Reader.cpp
  sound/SfxPlayer.cpp
  store/InAppPurchaseManager.cpp
  tests/aac/PsTest.cpp
  tests/aac/SbrRulesTest.cpp
  tests/accounts/PhotoTest.cpp
  tests/accounts/PropertyAreaTest.cpp
  tests/app/ZipHostileTest.cpp
  tests/colorconv/ColorConvDitherTest.cpp
  tests/colorconv/ColorConvFallbackTest.cpp
  tests/colorconv/ColorConvGroupTest.cpp
  tests/colorconv/ColorConvKernelTest.cpp
  tests/colorconv/ColorConvSelectionTest.cpp
  tests/engine/BinaryPlistTest.cpp
  tests/engine/SAXParserTest.cpp
  tests/engine/SceneRenderTest.cpp
  tests/engine/TouchDispatchTest.cpp
  tests/h264/H264JoinTest.cpp
  tests/player/AudioOutputTest.cpp
  tests/player/NetSourceTest.cpp
  tests/player/PlayerSyncTest.cpp
  tests/player/VideoOutputTest.cpp
  tests/room/RoomNoticesTest.cpp
  tests/ui/AlertMotionTest.cpp
  tools/demo-service/DemoStoreData.cpp
)

foreach(file IN LISTS SHOWROOM_UNITY_SEPARATE)
  # The property belongs to the folder whose CMakeLists.txt lists the file.
  get_filename_component(dir ${CMAKE_SOURCE_DIR}/${file} DIRECTORY)
  while(NOT EXISTS ${dir}/CMakeLists.txt)
    get_filename_component(dir ${dir} DIRECTORY)
  endwhile()
  set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} DIRECTORY ${dir}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
