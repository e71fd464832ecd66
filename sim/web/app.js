// kavi-sim live view: draws the arm from the chain the simulator streams
// (joint centres, joint axes, flange frame in the base frame, metres) and
// keeps the readouts beside it current. Base frame: z up. A simulator with
// several arms shows one at a time: the page's "?arm=K" picks it, and the
// selector in the header loads the page for another arm.
'use strict';

const JOINT_COLOURS = ['#e6194b', '#3cb44b', '#ffe119', '#4363d8', '#f58231', '#42d4f4'];
const PLOT_SAMPLES = 600;
const TRAIL_POINTS = 2000;

const history = [];       // recent joint vectors for the plots
let lastEventSeq = 0;
let scene = null;
const ARM = new URLSearchParams(location.search).get('arm') || '0';
const ARM_QUERY = '?arm=' + encodeURIComponent(ARM);

function el(tag, attrs, text) {
  const e = document.createElement(tag);
  Object.assign(e, attrs || {});
  if (text !== undefined) e.textContent = text;
  return e;
}

// ---- readouts ----

function buildJointTable() {
  const table = document.getElementById('joints');
  for (let i = 0; i < 6; ++i) {
    const row = el('tr', { id: 'joint-' + i });
    const name = el('td');
    name.innerHTML = '<span style="color:' + JOINT_COLOURS[i] + '">&#9632;</span> J' + (i + 1);
    row.append(name, el('td', { className: 'rad' }, '-'), el('td', { className: 'deg' }, '-'));
    table.append(row);
  }
}

function showJoints(q) {
  for (let i = 0; i < 6; ++i) {
    const row = document.getElementById('joint-' + i);
    row.querySelector('.rad').textContent = q[i].toFixed(4);
    row.querySelector('.deg').textContent = (q[i] * 180 / Math.PI).toFixed(2);
  }
  history.push(q.slice());
  if (history.length > PLOT_SAMPLES) history.shift();
}

function drawPlot() {
  const c = document.getElementById('plot');
  const g = c.getContext('2d');
  const w = c.width, h = c.height;
  g.clearRect(0, 0, w, h);
  g.strokeStyle = '#3a414c';
  g.beginPath();
  for (const v of [-Math.PI, -Math.PI / 2, 0, Math.PI / 2, Math.PI]) {
    const y = h / 2 - v / Math.PI * (h / 2 - 2);
    g.moveTo(0, y);
    g.lineTo(w, y);
  }
  g.stroke();
  const x0 = w - history.length * (w / PLOT_SAMPLES);
  for (let j = 0; j < 6; ++j) {
    g.strokeStyle = JOINT_COLOURS[j];
    g.beginPath();
    history.forEach((q, k) => {
      const v = Math.max(-Math.PI, Math.min(Math.PI, q[j]));
      const x = x0 + k * (w / PLOT_SAMPLES);
      const y = h / 2 - v / Math.PI * (h / 2 - 2);
      if (k === 0) g.moveTo(x, y); else g.lineTo(x, y);
    });
    g.stroke();
  }
}

const STATE_NAMES = [
  ['powered', 'powered', false], ['brakesEngaged', 'brakes engaged', false], ['moving', 'moving', false],
  ['paused', 'paused', false], ['teaching', 'teaching', false], ['collision', 'collision', true],
  ['emergencyStop', 'emergency stop', true]];

function showState(s) {
  const box = document.getElementById('state');
  box.replaceChildren(...STATE_NAMES.map(([key, label, alarm]) =>
    el('span', { className: 'badge ' + (s[key] ? (alarm ? 'alarm' : 'on') : 'off'), id: 'state-' + key }, label)));
}

function showOutputs(outputs) {
  const box = document.getElementById('outputs');
  if (box.childElementCount !== outputs.length) {
    box.replaceChildren(...outputs.map((o) => el('span', { title: o.name }, o.name)));
  }
  outputs.forEach((o, i) => { box.children[i].className = o.value ? 'on' : ''; });
}

function showEvents(events) {
  if (!events.length || events[events.length - 1].seq === lastEventSeq) return;
  lastEventSeq = events[events.length - 1].seq;
  document.getElementById('events').replaceChildren(...events.slice().reverse().map((e) => {
    const li = el('li');
    li.append(el('span', { className: 'meta' }, 'type ' + e.type + ' code ' + e.code + ': '), e.text);
    return li;
  }));
}

// ---- 3D view ----

function cylinderBetween(a, b, radius, material) {
  const from = new THREE.Vector3(...a), to = new THREE.Vector3(...b);
  const mesh = new THREE.Mesh(new THREE.CylinderGeometry(radius, radius, 1, 20), material);
  placeBetween(mesh, from, to);
  return mesh;
}

function placeBetween(mesh, from, to) {
  const d = new THREE.Vector3().subVectors(to, from);
  const len = Math.max(d.length(), 1e-6);
  mesh.position.copy(from).addScaledVector(d, 0.5);
  mesh.scale.set(1, len, 1);
  mesh.quaternion.setFromUnitVectors(new THREE.Vector3(0, 1, 0), d.divideScalar(len));
}

function buildScene(dh) {
  let renderer;
  try {
    renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
  } catch (e) {
    console.warn('no WebGL: ' + e.message);
    document.getElementById('no-webgl').hidden = false;
    return null;
  }
  const view = document.getElementById('view');
  view.append(renderer.domElement);
  const reach = dh.A3 + dh.A4 + dh.D1 + dh.D5 + dh.D6;
  const s = {
    renderer, scene: new THREE.Scene(), links: [], joints: [], axes: [], trail: null, trailCount: 0,
    radius: Math.max(0.02, reach * 0.035),
  };
  s.scene.background = new THREE.Color('#1d2127');
  s.camera = new THREE.PerspectiveCamera(45, 1, 0.01, 50);
  s.camera.up.set(0, 0, 1);
  s.camera.position.set(reach * 1.05, -reach * 1.3, reach * 0.85);
  s.controls = new THREE.OrbitControls(s.camera, renderer.domElement);
  s.controls.target.set(0, 0, reach * 0.3);
  s.controls.update();

  s.scene.add(new THREE.AmbientLight(0xffffff, 0.45));
  const sun = new THREE.DirectionalLight(0xffffff, 0.8);
  sun.position.set(2, -3, 4);
  s.scene.add(sun);
  const grid = new THREE.GridHelper(reach * 3, 12, 0x55606e, 0x343a44);
  grid.rotation.x = Math.PI / 2;  // the helper lies in x-z; the floor is x-y
  s.scene.add(grid);
  const baseAxes = new THREE.AxesHelper(reach * 0.3);
  s.scene.add(baseAxes);

  const linkMat = new THREE.MeshLambertMaterial({ color: 0xb8c2cc });
  const jointMat = new THREE.MeshLambertMaterial({ color: 0x2f6fb0 });
  const r = s.radius;
  s.scene.add(cylinderBetween([0, 0, -0.01], [0, 0, 0.02], r * 2.2, jointMat));  // base plate
  for (let i = 0; i < 6; ++i) {
    const link = cylinderBetween([0, 0, 0], [0, 0, 1], r * (i < 4 ? 1 : 0.8), linkMat);
    s.links.push(link);
    s.scene.add(link);
    const joint = cylinderBetween([0, 0, 0], [0, 0, 1], r * 1.35, jointMat);
    s.joints.push(joint);
    s.scene.add(joint);
  }
  const axisColours = [0xff4040, 0x40e040, 0x4080ff];
  for (let k = 0; k < 3; ++k) {
    const g = new THREE.BufferGeometry().setFromPoints([new THREE.Vector3(), new THREE.Vector3()]);
    const line = new THREE.Line(g, new THREE.LineBasicMaterial({ color: axisColours[k] }));
    s.axes.push(line);
    s.scene.add(line);
  }
  s.axisLength = reach * 0.15;
  const tg = new THREE.BufferGeometry();
  tg.setAttribute('position', new THREE.BufferAttribute(new Float32Array(TRAIL_POINTS * 3), 3));
  tg.setDrawRange(0, 0);
  s.trail = new THREE.Line(tg, new THREE.LineBasicMaterial({ color: 0xffd040 }));
  s.trail.frustumCulled = false;
  s.scene.add(s.trail);

  const resize = () => {
    const w = view.clientWidth, h = view.clientHeight;
    renderer.setSize(w, h);
    s.camera.aspect = w / Math.max(h, 1);
    s.camera.updateProjectionMatrix();
  };
  window.addEventListener('resize', resize);
  resize();
  return s;
}

function showArm(s, f) {
  const p = f.points.map((v) => new THREE.Vector3(...v));
  // links: shoulder column, lateral offset, upper arm, forearm, wrist, flange
  for (let i = 0; i < 6; ++i) placeBetween(s.links[i], p[i], p[i + 1]);
  // joints: short drums along their axes at the joint centres
  const centres = [p[1], p[2], p[3], p[4], p[5], p[6]];
  const w = s.radius * 2.4;
  for (let j = 0; j < 6; ++j) {
    const axis = new THREE.Vector3(...f.axes[j]);
    const c = centres[j].clone().addScaledVector(axis, j === 0 ? -w : (j === 5 ? -w / 2 : 0));
    placeBetween(s.joints[j], c.clone().addScaledVector(axis, -w / 2), c.clone().addScaledVector(axis, w / 2));
  }
  const R = f.flangeRot;
  for (let k = 0; k < 3; ++k) {
    const dir = new THREE.Vector3(R[k], R[3 + k], R[6 + k]).multiplyScalar(s.axisLength);
    s.axes[k].geometry.setFromPoints([p[6], p[6].clone().add(dir)]);
  }
  const pos = s.trail.geometry.attributes.position;
  const n = s.trailCount;
  const last = n > 0 ? new THREE.Vector3(pos.getX(n - 1), pos.getY(n - 1), pos.getZ(n - 1)) : null;
  if (!last || last.distanceTo(p[6]) > 0.001) {
    if (n === TRAIL_POINTS) {
      pos.array.copyWithin(0, 3);
      s.trailCount = n - 1;
    }
    pos.setXYZ(s.trailCount, p[6].x, p[6].y, p[6].z);
    s.trailCount += 1;
    pos.needsUpdate = true;
    s.trail.geometry.setDrawRange(0, s.trailCount);
  }
}

// ---- wiring ----

function render() {
  if (scene) {
    scene.controls.update();
    scene.renderer.render(scene.scene, scene.camera);
  }
  drawPlot();
  requestAnimationFrame(render);
}

function showClients(link) {
  if (!link) return;
  document.getElementById('clients').textContent =
    link.connections + (link.connections === 1 ? ' client' : ' clients') + ', frames in ' +
    link.framesInPerS.toFixed(0) + '/s, out ' + link.framesOutPerS.toFixed(0) + '/s (' +
    link.framesIn + ' / ' + link.framesOut + ' in all)';
}

function showFrame(f) {
  showJoints(f.joints);
  showState(f.state);
  showClients(f.link);
  showOutputs(f.outputs);
  showEvents(f.events);
  if (scene) showArm(scene, f);
  document.body.dataset.frame = f.seq;
}

function setLink(live) {
  const b = document.getElementById('link');
  b.textContent = live ? 'live' : 'disconnected';
  b.className = 'badge ' + (live ? 'on' : 'alarm');
}

function connect() {
  const stream = new EventSource('api/stream' + ARM_QUERY);
  stream.onopen = () => setLink(true);
  stream.onerror = () => setLink(false);  // EventSource retries by itself
  stream.onmessage = (m) => showFrame(JSON.parse(m.data));
}

function wireControl() {
  document.getElementById('control').hidden = false;
  for (const b of document.querySelectorAll('#control button')) {
    b.addEventListener('click', () => {
      fetch('api/control/' + b.dataset.path + ARM_QUERY, { method: 'POST', headers: { 'X-Kavi-Control': '1' } })
        .then((r) => { if (!r.ok) console.warn('control ' + b.dataset.path + ': HTTP ' + r.status); });
    });
  }
}

// The arm selector, shown when the simulator has more than one arm.
async function buildArmSelector() {
  const arms = await (await fetch('api/arms')).json();
  if (arms.length < 2) return;
  const select = document.getElementById('arm');
  for (const a of arms) {
    const option = el('option', { value: String(a.arm), title: 'port ' + a.port }, 'arm ' + a.arm);
    option.selected = String(a.arm) === ARM;
    select.append(option);
  }
  select.hidden = false;
  select.addEventListener('change', () => { location.search = '?arm=' + select.value; });
}

async function main() {
  buildJointTable();
  await buildArmSelector();
  const model = await (await fetch('api/model' + ARM_QUERY)).json();
  document.getElementById('model').textContent = 'model ' + model.model;
  if (model.control) wireControl();
  scene = buildScene(model.dh);
  showFrame(await (await fetch('api/frame' + ARM_QUERY)).json());
  connect();
  requestAnimationFrame(render);
}

main();
